#pragma once

#include "tandril/controllerstate.h"
#include "tandril/drivercontext.h"
#include "tandril/events.h"
#include "tandril/tracking.h"

#include <cstdint>

// The providers from before driver contexts. They get a host of their own and two folders, and are
// asked for their devices. A device is of the version that the provider was asked for or declares.
namespace vr {

class IServerDriverHost_002_003 {
public:
    /// For a device that was not there at Init; the provider is then asked to find it.
    virtual bool TrackedDeviceAdded(const char* pchSerial) = 0;
    virtual void TrackedDevicePoseUpdated(TrackedDeviceIndex_t unDevice,
                                          const DriverPose_t& pose) = 0;
    /// Has no effect: properties are copied when the device is activated.
    virtual void ForwardDeviceNotice(TrackedDeviceIndex_t unDevice) = 0;
    virtual void VsyncEvent(double flTimeOffset) = 0;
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
    /// Keeps the place of an operation that does nothing any more.
    virtual void RetiredNotice() = 0;
    virtual void* GetGenericInterface(const char* pchVersion) = 0;
    virtual void SetUserIpd(TrackedDeviceIndex_t unDevice, float flMeters) = 0;
    virtual void LegacyProximityUpdated(TrackedDeviceIndex_t unDevice, bool bNear) = 0;
    virtual void VendorSpecificEvent(TrackedDeviceIndex_t unDevice, EVREventType eType,
                                     const VREventData_t& data, double flTimeOffset) = 0;
    virtual bool IsServerExiting() = 0;
    virtual bool PollNextEvent(VREvent_t* pEvent, uint32_t unEventSize) = 0;

protected:
    ~IServerDriverHost_002_003() = default;
};

class IServerTrackedDeviceProvider_002 {
public:
    virtual EVRInitError Init(IVRDriverLog* pLog, IServerDriverHost_002_003* pHost,
                              const char* pchUserConfigPath, const char* pchInstallPath) = 0;
    virtual void Cleanup() = 0;
    virtual uint32_t GetTrackedDeviceCount() = 0;
    virtual void* GetTrackedDeviceDriver(uint32_t unIndex, const char* pchVersion) = 0;
    virtual void* FindTrackedDeviceDriver(const char* pchSerial, const char* pchVersion) = 0;
    virtual void RunFrame() = 0;
    virtual bool ShouldBlockStandbyMode() = 0;
    virtual void EnterStandby() = 0;
    virtual void LeaveStandby() = 0;

protected:
    ~IServerTrackedDeviceProvider_002() = default;
};

inline constexpr char IServerTrackedDeviceProvider_002_Version[] =
    "IServerTrackedDeviceProvider_002";

class IServerTrackedDeviceProvider_003 {
public:
    virtual EVRInitError Init(IVRDriverLog* pLog, IServerDriverHost_002_003* pHost,
                              const char* pchUserConfigPath, const char* pchInstallPath) = 0;
    virtual void Cleanup() = 0;
    virtual const char* const* GetInterfaceVersions() = 0;
    virtual uint32_t GetTrackedDeviceCount() = 0;
    virtual void* GetTrackedDeviceDriver(uint32_t unIndex) = 0;
    virtual void* FindTrackedDeviceDriver(const char* pchSerial) = 0;
    virtual void RunFrame() = 0;
    virtual bool ShouldBlockStandbyMode() = 0;
    virtual void EnterStandby() = 0;
    virtual void LeaveStandby() = 0;

protected:
    ~IServerTrackedDeviceProvider_003() = default;
};

inline constexpr char IServerTrackedDeviceProvider_003_Version[] =
    "IServerTrackedDeviceProvider_003";

} // namespace vr
