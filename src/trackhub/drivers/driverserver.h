#pragma once

#include "tandril/events.h"
#include "tandril/tracking.h"

#include <cstdint>
#include <functional>
#include <string>

class CDriverManager;
class CSettingsManager;
class IDriverInputServer;
struct EventRing_t;
struct FrameTimingRings_t;
struct TrackingState_t;
template <class Block>
class CReadOnlySharedBlock;
namespace vr {
class IVRChaperoneServerDriver;
}

/// The server as the objects that it hands to drivers need it. Drivers' threads call all of this.
///
/// The host has checked each report before it arrives here, and has logged and dropped the bad
/// ones.
class IDriverServer {
public:
    virtual CDriverManager& GetDriverManager() = 0;
    virtual CSettingsManager& GetSettingsManager() = 0;
    virtual vr::IVRChaperoneServerDriver& GetChaperoneServerDriver() = 0;
    /// Null while none runs; drivers' input calls then fail.
    virtual IDriverInputServer* GetDriverInputServer() = 0;

    virtual const CReadOnlySharedBlock<EventRing_t>& GetEventBlock() = 0;
    virtual const CReadOnlySharedBlock<TrackingState_t>& GetTrackingBlock() = 0;
    /// Calls the reader under the compositor block's lock, or not at all while that is not open.
    virtual void ReadFrameTimings(const std::function<void(const FrameTimingRings_t&)>& reader) = 0;

    virtual bool IsShuttingDown() = 0;
    /// False until the device slots of the tracking block are set up.
    virtual bool IsTrackingStateReady() = 0;
    /// True on the main thread once a driver's RunFrame has taken a second.
    virtual bool IsPastDriverFrameDeadline() = 0;

    /// Queues the device for `CDriverManager::AddServerDevice` on the main thread, unless the
    /// server's rules refuse it or it is queued already. The serial is not empty.
    virtual bool AddPendingTrackedDevice(uint32_t unDriver, const std::string& sSerial,
                                         vr::ETrackedDeviceClass eClass, void* pDriverObject) = 0;
    /// Forgets the queued devices of a driver whose Init has failed: its library is gone.
    virtual void DropPendingTrackedDevices(uint32_t unDriver) = 0;

    // In these two the device is the driver's. It may still be in its activation, and what it
    // reports is then kept until it is published. A valid pose holds no NaN, and the event's type
    // is one that drivers may raise.
    virtual void OnDriverPoseUpdated(uint32_t unDriver, vr::TrackedDeviceIndex_t unDevice,
                                     const vr::DriverPose_t& pose) = 0;
    virtual void OnVendorSpecificEvent(uint32_t unDriver, vr::TrackedDeviceIndex_t unDevice,
                                       vr::EVREventType eType, const vr::VREventData_t& data,
                                       double flTimeOffset) = 0;

    virtual void SendVsyncEvent(double flTimeOffset) = 0;
    /// An event without data, for the client with that process id or with 0 for everybody.
    virtual void QueueSimpleEvent(vr::EVREventType eType, vr::TrackedDeviceIndex_t unDevice,
                                  double flTimeOffset = 0, uint32_t unTargetPid = 0) = 0;

    virtual void SetHmdEyeToHead(const vr::HmdMatrix34_t& left, const vr::HmdMatrix34_t& right) = 0;
    virtual void SetHmdProjectionRaw(const vr::HmdRect2_t& left, const vr::HmdRect2_t& right) = 0;
    virtual void SetHmdRecommendedRenderTargetSize(uint32_t unWidth, uint32_t unHeight) = 0;

protected:
    ~IDriverServer() = default;
};
