#pragma once

#include "support/waitfor.h"
#include "tandril/internal/inputinternal.h"
#include "tandril/tandril_api.h"
#include "vrcommon/math/matrix34.h"

#include <gtest/gtest.h>

#include <array>

namespace support {

namespace laser_detail {
TANDRIL_ACCESSOR(IVRInputInternal, InputInternal)
} // namespace laser_detail

/// The simulated right controller's device index.
constexpr vr::TrackedDeviceIndex_t k_unRightController = 2;

/// Where a tracked device is now, in the standing space.
inline vr::TrackedDevicePose_t GetDevicePose(vr::TrackedDeviceIndex_t unDevice) {
    std::array<vr::TrackedDevicePose_t, vr::k_unMaxTrackedDeviceCount> poses{};
    vr::VRSystem()->GetDeviceToAbsoluteTrackingPose(vr::TrackingUniverseStanding, 0, poses.data(),
                                                    static_cast<uint32_t>(poses.size()));
    return poses[unDevice];
}

/// Where the right controller's laser starts, and its axes: it points along -z. The tip's place
/// on the controller comes with the controller's input profile, a while after its first pose.
inline vr::HmdMatrix34_t GetRightLaserTip() {
    vr::PathHandle_t ulTip = 0;
    EXPECT_EQ(vr::VRInput()->GetInputSourceHandle("/user/hand/right/pose/tip", &ulTip),
              vr::VRInputError_None);
    vr::HmdMatrix34_t xfDeviceFromTip = k_identityMatrix34;
    vr::TrackedDeviceIndex_t unDevice = vr::k_unTrackedDeviceIndexInvalid;
    EXPECT_TRUE(WaitFor([&] {
        return laser_detail::InputInternal()->GetLocalPoseForPath(
                   ulTip, &xfDeviceFromTip, &unDevice) == vr::VRInputError_None;
    })) << "the controller's tip is not known";
    return GetDevicePose(k_unRightController).xfDeviceToAbsoluteTracking * xfDeviceFromTip;
}

} // namespace support
