#pragma once

#include "tandril/events.h"
#include "tandril/frametiming.h"
#include "tandril/tracking.h"

#include <cstdint>

namespace vr {

class ITrackedDeviceServerDriver;

/// The server as a driver sees it, from any thread. A report that fails a check is logged and
/// dropped. Time offsets are seconds from now, negative for the past.
class ITrackHubDriverHost {
public:
    /// True when the device was accepted; its `Activate` follows on the server's main thread.
    virtual bool TrackedDeviceAdded(const char* pchSerial, ETrackedDeviceClass eClass,
                                    ITrackedDeviceServerDriver* pDevice) = 0;
    virtual void TrackedDevicePoseUpdated(TrackedDeviceIndex_t unDevice, const DriverPose_t& pose,
                                          uint32_t unPoseSize = sizeof(DriverPose_t)) = 0;
    virtual void VsyncEvent(double flTimeOffset) = 0;
    /// For the types 10000 to 19999, and the few of the system's own that drivers may raise.
    virtual void VendorSpecificEvent(TrackedDeviceIndex_t unDevice, EVREventType eType,
                                     const VREventData_t& data, double flTimeOffset) = 0;
    virtual bool IsServerExiting() = 0;
    /// The events since the driver was loaded, haptic ones among them. One thread at a time.
    virtual bool PollNextEvent(VREvent_t* pEvent, uint32_t unEventSize = sizeof(VREvent_t)) = 0;
    /// The poses of all drivers' devices by index, in raw tracking space.
    virtual void GetRawTrackedDevicePoses(float flSecondsFromNow, TrackedDevicePose_t* pPoses,
                                          uint32_t unCount) = 0;
    /// Asks the user to restart the system. A program to run in between is optional, and needs
    /// both its arguments and its working directory.
    virtual void RestartRequest(const char* pchReason, const char* pchExecutable,
                                const char* pchArguments, const char* pchWorkingDirectory) = 0;
    /// The newest frames, oldest first. The first record's size field gives the size of each.
    /// Returns how many were filled.
    virtual uint32_t GetCompositorFrameTimings(FrameTiming_t* pTimings, uint32_t unCount) = 0;

    // For a headset whose geometry changes after its activation.
    virtual void SetDisplayEyeToHead(TrackedDeviceIndex_t unDevice, const HmdMatrix34_t& left,
                                     const HmdMatrix34_t& right) = 0;
    virtual void SetDisplayProjectionRaw(TrackedDeviceIndex_t unDevice, const HmdRect2_t& left,
                                         const HmdRect2_t& right) = 0;
    virtual void SetRecommendedRenderTargetSize(TrackedDeviceIndex_t unDevice, uint32_t unWidth,
                                                uint32_t unHeight) = 0;

protected:
    ~ITrackHubDriverHost() = default;
};

inline constexpr char ITrackHubDriverHost_Version[] = "ITrackHubDriverHost_006";

/// The compositor as an `ISceneMixerPluginProvider` sees it.
class ISceneMixerDriverHost {
public:
    virtual bool PollNextEvent(VREvent_t* pEvent, uint32_t unEventSize = sizeof(VREvent_t)) = 0;

protected:
    ~ISceneMixerDriverHost() = default;
};

inline constexpr char ISceneMixerDriverHost_Version[] = "ISceneMixerDriverHost_001";

} // namespace vr
