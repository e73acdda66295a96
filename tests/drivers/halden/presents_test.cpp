// The outside headset while a scene application's frames reach the maker's compositor: its pose,
// the runtime's recenter and the eye distance follow each present.

#include "haldensystem.h"
#include "runtimeexpectations.h"

#include "support/childprocess.h"
#include "support/sceneapp/sceneapp.h"

#include "gpu/device.h"

#include "tandril/scenemixer.h"

#include <cmath>

using namespace support;

namespace {

// The runtime's headset is device 0, the index that HeadPose also asks for.
constexpr vr::TrackedDeviceIndex_t k_unHeadset = 0;

// Fixture whose two processes are optionals, so each test can script the runtime's control before
// StartFrames brings them up. Members are destroyed in reverse order, so the application goes
// before the compositor it draws into.
class HaldenPresents : public HaldenSystem {
protected:
    /// The headset, the compositor and a scene application drawing into it, all on the adapter
    /// that the runtime names.
    void StartFrames() {
        const std::vector<gpu::AdapterDesc_t> adapters = gpu::EnumerateAdapters();
        ASSERT_FALSE(adapters.empty());
        // The first adapter's LUID goes into the control before the headset starts, so no session
        // begins on a different one.
        Control([&](HaldenControl_t& control) { control.ulAdapterLuid = adapters[0].ulLuid; });
        // A fatal failure inside a called function only returns from that function. This wrapper
        // ends StartFrames as well, and the tests wrap StartFrames the same way so that they don't
        // go on without a headset.
        ASSERT_NO_FATAL_FAILURE(StartHeadset());
        m_compositor.emplace(StartProgram({RuntimePath("bin/linux64/scenemixer")}));
        // The application is made only once the compositor has logged that its render thread runs.
        ASSERT_TRUE(WaitForLog("scenemixer.txt", "Compositor render thread started"));
        m_app.emplace();
    }

    // Asks for the pose at 0 seconds of prediction and for one device only. The pose starts
    // zeroed, so until it is filled in it reads as not valid and the waits below keep polling.
    static vr::TrackedDevicePose_t HeadPose(vr::ETrackingUniverseOrigin eOrigin) {
        vr::TrackedDevicePose_t pose{};
        vr::VRSystem()->GetDeviceToAbsoluteTrackingPose(eOrigin, 0, &pose, 1);
        return pose;
    }

    std::optional<CChildProcess> m_compositor;
    std::optional<CSceneApp> m_app;
};

TEST_F(HaldenPresents, AClientSeesTheScriptedHead) {
    // The runtime's order is x, y, z, w; a turn about no single axis tells every part apart.
    constexpr float k_flX = 0.1f, k_flY = 0.2f, k_flZ = 0.3f, k_flW = 0.927362f;
    Control([&](HaldenControl_t& control) {
        control.tracking.head.pose = {{k_flX, k_flY, k_flZ, k_flW}, {0.3f, 1.5f, 0}};
    });
    ASSERT_NO_FATAL_FAILURE(StartFrames());
    // The usual matrix of a unit quaternion, rows first. The length holds, as 0.01 + 0.04 + 0.09 +
    // 0.86 is 1. Element [0][1] is 2 * (0.02 - 0.2782), about -0.516, while [1][0] is 2 * (0.02 +
    // 0.2782), about 0.596, so a transposed matrix or a swapped part fails the comparison.
    const float k_flRotation[3][3] = {
        {1 - 2 * (k_flY * k_flY + k_flZ * k_flZ), 2 * (k_flX * k_flY - k_flW * k_flZ),
         2 * (k_flX * k_flZ + k_flW * k_flY)},
        {2 * (k_flX * k_flY + k_flW * k_flZ), 1 - 2 * (k_flX * k_flX + k_flZ * k_flZ),
         2 * (k_flY * k_flZ - k_flW * k_flX)},
        {2 * (k_flX * k_flZ - k_flW * k_flY), 2 * (k_flY * k_flZ + k_flW * k_flX),
         1 - 2 * (k_flX * k_flX + k_flY * k_flY)},
    };
    // Poses reach the client some time after the start. Column 3 of the matrix is the translation,
    // so the scripted x of 0.3 tells the head's own pose from an earlier default.
    ASSERT_TRUE(WaitFor([] {
        const vr::TrackedDevicePose_t pose = HeadPose(vr::TrackingUniverseRaw);
        return pose.bPoseIsValid && std::abs(pose.xfDeviceToAbsoluteTracking.m[0][3] - 0.3f) < 1e-3;
    }));
    const vr::TrackedDevicePose_t pose = HeadPose(vr::TrackingUniverseRaw);
    EXPECT_EQ(pose.eTrackingResult, vr::TrackingResult_Running_OK);
    for (int nRow = 0; nRow < 3; ++nRow) {
        for (int nColumn = 0; nColumn < 3; ++nColumn)
            EXPECT_NEAR(pose.xfDeviceToAbsoluteTracking.m[nRow][nColumn],
                        k_flRotation[nRow][nColumn], 1e-3)
                << nRow << ", " << nColumn;
    }
    // Without a valid orientation the head is lost.
    Control([](HaldenControl_t& control) {
        // Only the orientation bit is cleared; the other status bits stay, so the loss can be put
        // down to this one.
        control.tracking.unHeadStatus &= ~uint32_t(OvrStatus_OrientationValid);
    });
    EXPECT_TRUE(WaitFor([] {
        const vr::TrackedDevicePose_t lost = HeadPose(vr::TrackingUniverseRaw);
        return !lost.bPoseIsValid && lost.eTrackingResult == vr::TrackingResult_Uninitialized;
    }));
}

TEST_F(HaldenPresents, OutOfSightTheHeadStaysWhereItWasAndTheFlagsFollowTheFocus) {
    Control([](HaldenControl_t& control) {
        control.tracking.head.pose = {{0, 0, 0, 1}, {0.3f, 1.5f, 0}};
    });
    ASSERT_NO_FATAL_FAILURE(StartFrames());
    // The head has to be seen at 0.3 before it is hidden, as that is the place it must keep later
    // on.
    ASSERT_TRUE(WaitFor([] {
        const vr::TrackedDevicePose_t pose = HeadPose(vr::TrackingUniverseRaw);
        return pose.bPoseIsValid && std::abs(pose.xfDeviceToAbsoluteTracking.m[0][3] - 0.3f) < 1e-3;
    }));
    const vr::CPropertyAccessor properties = Properties();
    const auto ulHeadset = properties.TrackedDeviceToPropertyContainer(k_unHeadset);
    const auto flags = [&] {
        std::vector<bool> values;
        // A property that is not set counts as false here, so the check for four false values does
        // not prove that they were written. The later waits for true do.
        for (const vr::ETrackedDeviceProperty eProperty : k_sessionFlagProperties)
            values.push_back(properties.TryGet<bool>(ulHeadset, eProperty).value_or(false));
        return values;
    };
    ASSERT_EQ(flags(), std::vector<bool>(4, false));

    // Out of sight, the head moves but the server hears nothing of it.
    Control([](HaldenControl_t& control) {
        control.sessionStatus.bIsVisible = false;
        control.sessionStatus.bHasInputFocus = false;
    });
    // Waits until all four flags have turned before the head moves. Otherwise a frame that still
    // counts as visible could carry the new position to the server.
    ASSERT_TRUE(WaitFor([&] { return flags() == std::vector<bool>(4, true); }));
    Control([](HaldenControl_t& control) { control.tracking.head.pose.position.x = 0.9f; });
    // The focus comes back in a second step after the move. Once its flags have followed, the
    // driver has read the runtime's state since the move, so the 0.3 below is a position held and
    // not just an update still on its way.
    Control([](HaldenControl_t& control) { control.sessionStatus.bHasInputFocus = true; });
    // Only the first flag, for the suppressed display, stays true while the headset is out of
    // sight; the three that follow the focus fall.
    ASSERT_TRUE(WaitFor([&] { return flags() == std::vector{true, false, false, false}; }));
    EXPECT_NEAR(HeadPose(vr::TrackingUniverseRaw).xfDeviceToAbsoluteTracking.m[0][3], 0.3f, 1e-3);

    // In sight again, it is where the runtime has it.
    Control([](HaldenControl_t& control) { control.sessionStatus.bIsVisible = true; });
    EXPECT_TRUE(WaitFor([&] { return flags() == std::vector<bool>(4, false); }));
    EXPECT_TRUE(WaitFor([] {
        return std::abs(HeadPose(vr::TrackingUniverseRaw).xfDeviceToAbsoluteTracking.m[0][3] -
                        0.9f) < 1e-3;
    }));
}

TEST_F(HaldenPresents, TheRuntimesRecenterMovesTheStandingOrigin) {
    Control([](HaldenControl_t& control) {
        control.tracking.head.pose = {{0, 0, 0, 1}, {0.4f, 1.6f, -0.2f}};
    });
    ASSERT_NO_FATAL_FAILURE(StartFrames());
    // The x of the standing origin before the recenter. The head is scripted off centre, at x 0.4,
    // and the wait below asks only that this value changes, not what it becomes.
    const float flBefore = vr::VRSystem()->GetRawZeroPoseToStandingAbsoluteTrackingPose().m[0][3];
    Control([](HaldenControl_t& control) { control.sessionStatus.bShouldRecenter = true; });
    ASSERT_TRUE(WaitFor([&] {
        return vr::VRSystem()->GetRawZeroPoseToStandingAbsoluteTrackingPose().m[0][3] != flBefore;
    }));
    // Exactly one clear of the runtime's flag is expected, so a recenter that is repeated on later
    // frames would fail here.
    Control([](HaldenControl_t& control) { EXPECT_EQ(control.unRecenterFlagClears, 1u); });
}

TEST_F(HaldenPresents, TheEyeDistanceFollowsTheRuntimesEyes) {
    ASSERT_NO_FATAL_FAILURE(StartFrames());
    const vr::CPropertyAccessor properties = Properties();
    const auto ulHeadset = properties.TrackedDeviceToPropertyContainer(k_unHeadset);
    // An unset property reads as 0, which matches neither expected distance.
    const auto distance = [&] {
        return properties.TryGet<float>(ulHeadset, vr::Prop_UserIpdMeters_Float).value_or(0);
    };
    // The starting distance has to arrive first, so that the later value is seen as a change.
    ASSERT_TRUE(WaitFor([&] { return std::abs(distance() - 0.064f) < 1e-6; }));
    Control([](HaldenControl_t& control) {
        control.eyeOffsets[OvrEye_Left].position.x = -0.0324f;
        control.eyeOffsets[OvrEye_Right].position.x = 0.0324f;
    });
    // The eyes are 0.0324 m to either side, so 0.0648 m apart. That is 0.0008 m from the first
    // distance, far beyond the tolerance of 1e-6.
    EXPECT_TRUE(WaitFor([&] { return std::abs(distance() - 0.0648f) < 1e-6; }));
}

TEST_F(HaldenPresents, TheCompositorsFramesAreTimedAsTheRuntimeShowsThem) {
    ASSERT_NO_FATAL_FAILURE(StartFrames());
    // The compositor's frame records are for clients that draw.
    vr::VR_ShutdownInternal();
    // The process has one client connection, so the earlier one is shut down before it comes back
    // as an overlay. Interfaces fetched before the shutdown must not be used after it.
    ASSERT_EQ(vr::VR_Init(vr::VRApplication_Overlay), vr::VRInitError_None);
    ASSERT_TRUE(vr::SceneMixer());
    for (const FrameTimingCase_t& c : k_frameTimingCases) {
        SCOPED_TRACE(c.pchName);
        Control([&](HaldenControl_t& control) {
            control.bHalfRate = c.bHalfRate;
            control.bMotionReprojection = c.bMotionReprojection;
        });
        // Declared outside the wait so that the failure message can print the last record seen.
        vr::FrameTiming_t timing{};
        EXPECT_TRUE(WaitFor([&] {
            // Each attempt starts from a zeroed record with its size filled in, so no field of an
            // earlier attempt can satisfy the comparison.
            timing = {.unSize = sizeof(timing)};
            return vr::SceneMixer()->CopyFrameTimingRecord(&timing) &&
                   timing.unReprojectionFlags == c.unFlags &&
                   timing.unNumFramePresents == c.unPresents;
        })) << std::hex
            << timing.unReprojectionFlags << " " << timing.unNumFramePresents;
        // Every present after the first counts as mispresented: 2 presents at half rate give 1,
        // the single present with motion reprojection gives 0.
        EXPECT_EQ(timing.unNumMisPresented, c.unPresents - 1);
    }
}

TEST_F(HaldenPresents, AReplacementRuntimeHearsOfEachPresentOnce) {
    // The loader reads this variable when a process starts, so it has to be set before
    // StartFrames. This test's own process is already running and is not affected.
    SetVariable("LD_PRELOAD",
                BuildPath("testbin/vendor/halden_replacement/VirtualDesktop.LibOVRRT64_1.so"));
    ASSERT_NO_FATAL_FAILURE(StartFrames());
    struct Counts_t {
        uint32_t unUpdates, unFrames;
    };
    const auto counts = [&] {
        Counts_t counts{};
        // Both counters are copied within one call of Control, instead of in two calls with frames
        // passing in between.
        Control([&](HaldenControl_t& control) {
            counts = {control.unThrottlingUpdates, control.frames.unCount};
        });
        return counts;
    };
    // Once the application's frames go, each present ends one of the runtime's frames; the
    // compositor's presents before them had nothing to send.
    ASSERT_TRUE(WaitFor([&] { return counts().unFrames >= 5; }));
    const Counts_t first = counts();
    // Thirty further frames or more make a doubled or missing update stand out from the one that
    // the bounds below allow.
    ASSERT_TRUE(WaitFor([&] { return counts().unFrames >= first.unFrames + 30; }));
    const Counts_t then = counts();
    const uint32_t unPresents = then.unFrames - first.unFrames;
    // A reading can fall between an update and the end of its frame, so the two differences may be
    // one apart. For 30 frames, 29 to 31 updates pass, while two for each present would give about
    // 60. The 1 is added on this side because subtracting it from an unsigned count of 0 would
    // wrap.
    EXPECT_GE(then.unUpdates - first.unUpdates + 1, unPresents);
    EXPECT_LE(then.unUpdates - first.unUpdates, unPresents + 1);
}

} // namespace
