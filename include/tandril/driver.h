#pragma once

// All that a driver needs; it links nothing of the runtime. See docs/drivers.md.

#include "tandril/drivercamera.h"
#include "tandril/driverdevice.h"
#include "tandril/driverhost.h"
#include "tandril/driverinput.h"
#include "tandril/driverproviders.h"
#include "tandril/driverspatialanchors.h"
#include "tandril/propertyaccessor.h"
#include "tandril/resources.h"
#include "tandril/settings.h"
#include "tandril/virtualdisplay.h"
#include "tandril/watchdoghost.h"

#include <cstring>
#include <initializer_list>

/// Stands before the definition of `HmdDriverFactory`.
#define TANDRIL_DRIVER_EXPORT extern "C" __attribute__((visibility("default")))

namespace vr {

/// What a provider that is built on these headers returns from `GetInterfaceVersions`.
inline constexpr const char* k_rgpchDriverInterfaceVersions[] = {
    IServerTrackedDeviceProvider_Version,
    ITrackedDeviceServerDriver_Version,
    IVRDisplayComponent_Version,
    IVRDriverDirectModeComponent_Version,
    IVRCameraComponent_Version,
    IVRVirtualDisplay_Version,
    nullptr,
};

/// What the plug-ins built on the whole published set of interfaces return from
/// `GetInterfaceVersions`: the streaming driver, the outside maker's headset driver and the
/// game-controller driver.
inline constexpr const char* k_rgpchPublishedDriverInterfaceVersions[] = {
    "IVRSettings_003",
    ITrackedDeviceServerDriver_Version,
    IVRDisplayComponent_Version,
    IVRDriverDirectModeComponent_Version,
    IVRCameraComponent_Version,
    IServerTrackedDeviceProvider_Version,
    "IVRWatchdogProvider_001",
    IVRVirtualDisplay_Version,
    "IVRDriverManager_001",
    "IVRResources_001",
    "ISceneMixerPluginProvider_001",
    "IVRIPCResourceManagerClient_003",
    nullptr,
};

/// An object, as a pointer to exactly the interface that the version names.
struct OfferedInterface_t {
    const char* pchVersion;
    void* pObject;
};

/// The body of `HmdDriverFactory` and of `GetComponent`.
inline void* FindOfferedInterface(const char* pchVersion,
                                  std::initializer_list<OfferedInterface_t> offers,
                                  int* pnError = nullptr) {
    for (const OfferedInterface_t& offer : offers) {
        if (pchVersion && offer.pObject && std::strcmp(pchVersion, offer.pchVersion) == 0)
            return offer.pObject;
    }
    if (pnError)
        *pnError = VRInitError_Init_InterfaceNotFound;
    return nullptr;
}

/// Null when the process does not serve that version.
template <class Interface>
Interface* GetDriverInterface(IVRDriverContext& context, const char* pchVersion) {
    return static_cast<Interface*>(context.GetGenericInterface(pchVersion));
}

/// The server's interfaces that most drivers use, asked for once.
struct DriverServices_t {
    /// For the start of `IServerTrackedDeviceProvider::Init`. After success no member is null.
    EVRInitError Init(IVRDriverContext* pDriverContext) {
        pContext = pDriverContext;
        const bool bComplete =
            pContext && Fetch(pHost, ITrackHubDriverHost_Version) &&
            Fetch(pInput, IVRDriverInput_Version) && Fetch(pLog, IVRDriverLog_Version) &&
            Fetch(pSettings, IVRSettings_Version) && Fetch(pProperties, IVRProperties_Version);
        properties = CPropertyAccessor(pProperties);
        return bComplete ? VRInitError_None : VRInitError_Init_InterfaceNotFound;
    }

    IVRDriverContext* pContext = nullptr;
    ITrackHubDriverHost* pHost = nullptr;
    IVRDriverInput* pInput = nullptr;
    IVRDriverLog* pLog = nullptr;
    IVRSettings* pSettings = nullptr;
    IVRProperties* pProperties = nullptr;
    CPropertyAccessor properties;

private:
    template <class Interface>
    bool Fetch(Interface*& pInterface, const char* pchVersion) {
        pInterface = GetDriverInterface<Interface>(*pContext, pchVersion);
        return pInterface != nullptr;
    }
};

} // namespace vr
