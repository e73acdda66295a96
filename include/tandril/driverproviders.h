#pragma once

#include "tandril/drivercontext.h"

// The root objects of a driver library, one for each kind of process that may load it. They stay
// the driver's: nobody deletes them.
namespace vr {

/// The library's one export. It answers a provider's version with that provider, and any other
/// with null and `VRInitError_Init_InterfaceNotFound`.
using DriverFactory_t = void*(const char* pchVersion, int* pnError);
inline constexpr char k_pchDriverFactoryName[] = "HmdDriverFactory";

/// Runs in the server and brings it devices. It is called on the server's main thread.
class IServerTrackedDeviceProvider {
public:
    /// The context lasts until `Cleanup` has returned. After an error the library is unloaded
    /// without `Cleanup`.
    virtual EVRInitError Init(IVRDriverContext* pContext) = 0;
    /// Comes after the devices' `Deactivate`. No thread of the driver may outlive it.
    virtual void Cleanup() = 0;
    /// The versions of the device and component interfaces that the driver implements, ended by
    /// null. `k_rgpchDriverInterfaceVersions` in "tandril/driver.h" lists those of these headers.
    virtual const char* const* GetInterfaceVersions() = 0;
    /// Called from the server's main loop, which waits for it.
    virtual void RunFrame() = 0;
    virtual bool ShouldBlockStandbyMode() = 0;
    virtual void EnterStandby() = 0;
    virtual void LeaveStandby() = 0;

protected:
    ~IServerTrackedDeviceProvider() = default;
};

inline constexpr char IServerTrackedDeviceProvider_Version[] = "IServerTrackedDeviceProvider_004";

/// Watches the hardware while the system is off, and starts it through `IVRWatchdogHost`.
class IVRWatchdogProvider {
public:
    virtual EVRInitError Init(IVRDriverContext* pContext) = 0;
    virtual void Cleanup() = 0;

protected:
    ~IVRWatchdogProvider() = default;
};

inline constexpr char IVRWatchdogProvider_Version[] = "IVRWatchdogProvider_001";

/// Runs in the compositor, for a driver with a display-redirect device, so that frames reach its
/// virtual display without passing through the server.
class ISceneMixerPluginProvider {
public:
    virtual EVRInitError Init(IVRDriverContext* pContext) = 0;
    virtual void Cleanup() = 0;
    virtual const char* const* GetInterfaceVersions() = 0;
    /// Null for a component that the plug-in lacks.
    virtual void* GetComponent(const char* pchVersion) = 0;

protected:
    ~ISceneMixerPluginProvider() = default;
};

inline constexpr char ISceneMixerPluginProvider_Version[] = "ISceneMixerPluginProvider_001";

} // namespace vr
