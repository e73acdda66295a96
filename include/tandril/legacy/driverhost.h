/*
 * Declares two versions of the host table through which a driver announces devices, sends poses
 * and events, and reads back events and poses. A device is added first, and the later calls about
 * it name it by its index. Version 5 drops the six functions for buttons, axes and proximity and
 * appends two others, so the tables agree in their first three entries and then part. For that
 * reason neither derives from the other, and an object has to be used through the version it was
 * requested as.
 */
#pragma once

#include "tandril/controllerstate.h"
#include "tandril/events.h"
#include "tandril/frametiming.h"
#include "tandril/tracking.h"

#include <cstdint>

namespace vr {

/// The last host through which buttons, axes and proximity are reported by number.
class ITrackHubDriverHost_004 {
public:
    /// The device is of the version that the driver has declared.
    virtual bool TrackedDeviceAdded(const char* pchSerial, ETrackedDeviceClass eClass,
                                    void* pDevice) = 0;
    // The size travels with the pose because a reference carries no length: it lets the receiver
    // see how large a DriverPose_t the caller was built with.
    virtual void TrackedDevicePoseUpdated(TrackedDeviceIndex_t unDevice, const DriverPose_t& pose,
                                          uint32_t unPoseSize) = 0;
    virtual void VsyncEvent(double flTimeOffset) = 0;
    // Entries 4 to 9, from here to LegacyProximityUpdated, are the ones that version 5 lacks.
    virtual void LegacyButtonPressed(TrackedDeviceIndex_t unDevice, EVRButtonId eButton,
                                     double flTimeOffset) = 0;
    virtual void LegacyButtonUnpressed(TrackedDeviceIndex_t unDevice, EVRButtonId eButton,
                                       double flTimeOffset) = 0;
    virtual void LegacyButtonTouched(TrackedDeviceIndex_t unDevice, EVRButtonId eButton,
                                     double flTimeOffset) = 0;
    virtual void LegacyButtonUntouched(TrackedDeviceIndex_t unDevice, EVRButtonId eButton,
                                       double flTimeOffset) = 0;
    virtual void LegacyAxisUpdated(TrackedDeviceIndex_t unDevice, uint32_t unAxis,
                                   const VRControllerAxis_t& axis) = 0;
    virtual void LegacyProximityUpdated(TrackedDeviceIndex_t unDevice, bool bNear) = 0;
    virtual void VendorSpecificEvent(TrackedDeviceIndex_t unDevice, EVREventType eType,
                                     const VREventData_t& data, double flTimeOffset) = 0;
    virtual bool IsServerExiting() = 0;
    virtual bool PollNextEvent(VREvent_t* pEvent, uint32_t unEventSize) = 0;
    virtual void GetRawTrackedDevicePoses(float flSecondsFromNow, TrackedDevicePose_t* pPoses,
                                          uint32_t unCount) = 0;
    virtual void DisplayEyeToHeadUpdated(TrackedDeviceIndex_t unDevice, HmdMatrix34_t left,
                                         HmdMatrix34_t right) = 0;

protected:
    ~ITrackHubDriverHost_004() = default;
};

inline constexpr char ITrackHubDriverHost_004_Version[] = "ITrackHubDriverHost_004";

/// The last host that cannot change a headset's projection and render target size.
class ITrackHubDriverHost_005 {
public:
    // A void pointer loses its type, so pDevice has to be converted to the device interface before
    // it becomes void*. With several base classes, the address of the whole object may differ from
    // that of the interface.
    virtual bool TrackedDeviceAdded(const char* pchSerial, ETrackedDeviceClass eClass,
                                    void* pDevice) = 0;
    virtual void TrackedDevicePoseUpdated(TrackedDeviceIndex_t unDevice, const DriverPose_t& pose,
                                          uint32_t unPoseSize) = 0;
    virtual void VsyncEvent(double flTimeOffset) = 0;
    // Fourth entry here but tenth in version 4. Called through the wrong version, this position
    // would reach LegacyButtonPressed.
    virtual void VendorSpecificEvent(TrackedDeviceIndex_t unDevice, EVREventType eType,
                                     const VREventData_t& data, double flTimeOffset) = 0;
    virtual bool IsServerExiting() = 0;
    virtual bool PollNextEvent(VREvent_t* pEvent, uint32_t unEventSize) = 0;
    virtual void GetRawTrackedDevicePoses(float flSecondsFromNow, TrackedDevicePose_t* pPoses,
                                          uint32_t unCount) = 0;
    virtual void DisplayEyeToHeadUpdated(TrackedDeviceIndex_t unDevice, HmdMatrix34_t left,
                                         HmdMatrix34_t right) = 0;
    // This and GetCompositorFrameTimings are entries 9 and 10, placed after all that was kept from
    // version 4.
    virtual void RestartRequest(const char* pchReason, const char* pchExecutable,
                                const char* pchArguments, const char* pchWorkingDirectory) = 0;
    virtual uint32_t GetCompositorFrameTimings(FrameTiming_t* pTimings, uint32_t unCount) = 0;

protected:
    ~ITrackHubDriverHost_005() = default;
};

inline constexpr char ITrackHubDriverHost_005_Version[] = "ITrackHubDriverHost_005";

} // namespace vr
