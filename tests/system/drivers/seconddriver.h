/*
 * Fixture that starts the server with one extra test driver and connects this process to it as a
 * background application. StartWith has to come before any use of the vr interfaces, because it
 * makes the connection that the destructor closes.
 */
#pragma once

#include "support/drivers/driversystem.h"
#include "support/system/runningsystem.h"
#include "tandril/tandril_api.h"

#include <gmock/gmock.h>

/// The simulated headset and one of the test drivers, with this process as an application.
class SecondDriver : public support::StoppedSystem {
protected:
    /// The test driver's one device.
    static constexpr vr::TrackedDeviceIndex_t k_unDevice = 16;

    // Runs before the base class's destructor, so the connection is closed first.
    ~SecondDriver() override { vr::VR_ShutdownInternal(); }

    void StartWith(const std::string& sName) {
        support::WriteDriverFolder(
            TempPath(sName), sName, "test_driver_" + sName + ".so",
            R"({"alwaysActivate": true, "prefersUpperDeviceIndices": true, "spatialAnchorsSupport": true})");
        // The server has to know of the driver before it starts.
        AddExternalDriver(TempPath(sName));
        StartSystem();
        if (vr::VR_Init(vr::VRApplication_Background) != vr::VRInitError_None)
            throw std::runtime_error("No connection to the server");
    }

    static vr::HmdVector3_t GetPosition(float flSecondsFromNow) {
        // The array is filled from device 0 up, so reaching index 16 takes 17 entries.
        vr::TrackedDevicePose_t poses[k_unDevice + 1];
        vr::VRSystem()->GetDeviceToAbsoluteTrackingPose(vr::TrackingUniverseRaw, flSecondsFromNow,
                                                        poses, std::size(poses));
        const auto& m = poses[k_unDevice].xfDeviceToAbsoluteTracking.m;
        return {{m[0][3], m[1][3], m[2][3]}};
    }
};
