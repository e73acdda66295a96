// Lists the tracked devices, and says where each one is.

#include <tandril/tandril_api.h>

#include <array>
#include <cstdio>

int main() {
    // Success is zero, so the branch is taken only on failure, and that path returns without the
    // shutdown call.
    if (const vr::EVRInitError eError = vr::VR_Init(vr::VRApplication_Other)) {
        std::fprintf(stderr, "No VR: %s\n", vr::VR_GetVRInitErrorAsSymbol(eError));
        return 1;
    }
    vr::IVRSystem& system = *vr::VRSystem();

    // One slot for each possible device, so a device's index is also the index of its pose.
    std::array<vr::TrackedDevicePose_t, vr::k_unMaxTrackedDeviceCount> poses;
    system.GetDeviceToAbsoluteTrackingPose(vr::TrackingUniverseStanding, 0, poses.data(),
                                           poses.size());

    for (vr::TrackedDeviceIndex_t unDevice = 0; unDevice < poses.size(); ++unDevice) {
        if (!system.IsTrackedDeviceConnected(unDevice))
            continue;
        // Starts as an empty string, so the print has a terminator to find.
        char model[128] = "";
        system.GetStringTrackedDeviceProperty(unDevice, vr::Prop_ModelNumber_String, model,
                                              sizeof(model));
        // The fourth column of the three rows holds the position: x, y, z.
        const auto& m = poses[unDevice].xfDeviceToAbsoluteTracking.m;
        std::printf("%u: %s at (%.2f, %.2f, %.2f)\n", unDevice, model, m[0][3], m[1][3], m[2][3]);
    }

    vr::VR_ShutdownInternal();
}
