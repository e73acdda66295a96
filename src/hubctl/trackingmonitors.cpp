/*
 * Console commands that wait for a pose or a quit event, or poll poses, controllers, haptics and
 * headset presence in endless loops. PollPoses and MeasurePoseRate share VisitPoses, which picks
 * the devices and skips invalid poses. What a loop compares against, such as the last position or
 * packet number, lives in local arrays, so nothing carries over from one command to another.
 */
#include "hubctl/trackingmonitors.h"

#include "hubctl/connection.h"
#include "hubctl/deviceinfo.h"
#include "vrcommon/math/matrix34.h"
#include "vrcore/thread.h"
#include "vrcore/timer.h"

using namespace vr;

namespace {

/// Calls visit(index, transform) for each device that the options select and that has a pose.
template <typename Visitor>
void VisitPoses(const Options_t& options, Visitor visit) {
    // One query serves the whole visit, so the poses of one pass belong together.
    const Poses_t poses = GetPoses(options);
    for (TrackedDeviceIndex_t unDevice = 0; unDevice < poses.size(); ++unDevice) {
        if (DeviceOr(options.unDevice, unDevice) == unDevice && poses[unDevice].bPoseIsValid)
            visit(unDevice, poses[unDevice].xfDeviceToAbsoluteTracking);
    }
}

/// Queries poses without a pause for about a second, and reports the rate and the jumps.
void MeasureOneWindow(const Options_t& options) {
    // The summary line below spells this out as 0.5 cm, so the two must change together.
    constexpr float k_flJumpMeters = 0.005f;
    // Empty until a device has its first valid pose. An entry survives passes without a valid
    // pose, so a device that comes back elsewhere counts as a jump.
    std::array<std::optional<HmdVector3_t>, k_unMaxTrackedDeviceCount> lastPositions;
    int nPasses = 0, nJumps = 0;
    float flFirstJump = 0;

    const double flStart = GetSecondsSinceStart();
    // The clock is tested only at passes 999, 1999, 2999 and so on, which keeps its cost out of
    // the rate. The window therefore ends at the first such pass after more than one second.
    do {
        VisitPoses(options, [&](TrackedDeviceIndex_t unDevice, const HmdMatrix34_t& pose) {
            const HmdVector3_t position = Matrix34_GetTranslation(pose);
            const auto last = std::exchange(lastPositions[unDevice], position);
            // A device's first position is compared with itself, which gives 0 and no jump.
            const float flDistance = Vector_Distance(position, last.value_or(position));
            // The count rises only past the threshold, and just the first jump's distance is kept
            // for the report.
            if (flDistance > k_flJumpMeters && nJumps++ == 0)
                flFirstJump = flDistance;
        });
    } while (++nPasses % 1000 != 999 || GetSecondsSinceStart() - flStart <= 1);

    printf("%d poses, %lf time\n", nPasses, GetSecondsSinceStart() - flStart);
    // A jump of 0.007 meters prints as 0.700 cm. The count follows only when there was more than
    // one.
    if (nJumps > 0)
        printf(" pose jump: %0.3f cm\n", flFirstJump * 100);
    if (nJumps > 1)
        printf("    %d pose jumps > 0.5 cm\n", nJumps);
}

void PrintControllerState(TrackedDeviceIndex_t unDevice, const VRControllerState_t& state) {
    IVRSystem& system = *VRSystem();
    // The battery level is a fraction, so 0.87 prints as 87.
    printf("Controller state %u: (%0.0f %scharging)\n", unDevice,
           system.GetFloatTrackedDeviceProperty(unDevice, Prop_DeviceBatteryPercentage_Float) * 100,
           system.GetBoolTrackedDeviceProperty(unDevice, Prop_DeviceIsCharging_Bool) ? "" : "not ");
    if (const unsigned long long ulMask = state.ulButtonsPressed) {
        printf("\tPressed Buttons: 0x%llX\n", ulMask);
        PrintButtonNames(ulMask, "\t\t");
    }
    if (const unsigned long long ulMask = state.ulButtonsTouched) {
        printf("\tTouched Buttons: 0x%llX\n", ulMask);
        PrintButtonNames(ulMask, "\t\t");
    }
    for (uint32_t unAxis = 0; unAxis < k_unControllerStateAxisCount; ++unAxis) {
        if (GetAxisType(unDevice, unAxis) != k_eControllerAxis_None)
            printf("\tAxis %u: %g, %g\n", unAxis, state.axes[unAxis].x, state.axes[unAxis].y);
    }
}

} // namespace

// The position is the fourth column of the 3x4 matrix; the angles are taken from the whole matrix.
void PrintPoseLine(uint32_t unNumber, const HmdMatrix34_t& pose) {
    const HmdVector3_t angles = Vector_ToFloat(MatrixToEuler(pose));
    printf("%u,%g,%g,%g,%g,%g,%g\n", unNumber, pose.m[0][3], pose.m[1][3], pose.m[2][3],
           angles.v[0], angles.v[1], angles.v[2]);
}

Outcome WaitForPose(const Options_t& options) {
    // Waits for the headset's own pose, whichever device the options select.
    while (!GetPoses(options)[k_unTrackedDeviceIndex_Hmd].bPoseIsValid) {
        printf("Waiting for pose...\n");
        ThreadSleep(2000);
    }
    printf("Got a pose after %0.2lf seconds\n\n", GetSecondsSinceStart());
    return {};
}

Outcome WaitForQuit(const Options_t&) {
    printf("Waiting for VREvent_Quit...\n");
    while (!DrainEvents(VREvent_Quit))
        ThreadSleep(100);
    return {};
}

Outcome PollPoses(const Options_t& options) {
    // A pause of 11 ms allows at most about 90 passes a second.
    for (;; ThreadSleep(11))
        VisitPoses(options, PrintPoseLine);
}

Outcome MeasurePoseRate(const Options_t& options) {
    // Each window starts without last positions, so movement between two windows is not counted as
    // a jump.
    for (;;)
        MeasureOneWindow(options);
}

Outcome PollControllers(const Options_t&) {
    printf("Polling Controllers. Press ctrl-C to exit\n");
    std::array<uint32_t, k_unMaxTrackedDeviceCount> lastPackets{};
    for (;;) {
        for (TrackedDeviceIndex_t unDevice = 0; unDevice < lastPackets.size(); ++unDevice) {
            VRControllerState_t state;
            // Prints a state only when its packet number differs from the last one seen. A failed
            // query skips the exchange and leaves the remembered number alone. The numbers start
            // at 0, so a first packet numbered 0 prints nothing.
            if (VRSystem()->GetControllerState(unDevice, &state, sizeof(state)) &&
                std::exchange(lastPackets[unDevice], state.unPacketNumber) != state.unPacketNumber)
                PrintControllerState(unDevice, state);
        }
    }
}

Outcome SpamHaptics(const Options_t&) {
    // Looked up once, so the pulses keep going to this device even if another controller appears.
    const TrackedDeviceIndex_t unDevice = FindFirstController();
    if (unDevice == k_unTrackedDeviceIndexInvalid) {
        printf("No controller found\n");
        return 0;
    }
    printf("Spamming controller %u with haptic pulses\n", unDevice);
    for (uint32_t unPulses = 1;; ++unPulses) {
        VRSystem()->TriggerHapticPulse(unDevice, 0, 100);
        ThreadSleep(10);
        // With 10 ms between pulses, this reports about every half second.
        if (unPulses % 50 == 0)
            printf("\t%u pulses\n", unPulses);
    }
}

Outcome PollHmdPresent(const Options_t&) {
    for (uint32_t unCall = 0;; ++unCall) {
        const double flStart = GetSecondsSinceStart();
        // The result is dropped because only the duration of the call is of interest. Calls 0,
        // 100, 200 and so on are reported, about one a second if the call itself is quick.
        VR_IsHmdPresent();
        if (unCall % 100 == 0)
            printf("IsHmdPresent time=%lf\n", GetSecondsSinceStart() - flStart);
        ThreadSleep(10);
    }
}
