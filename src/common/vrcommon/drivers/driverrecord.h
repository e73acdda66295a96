#pragma once

#include "os/library.h"
#include "tandril/properties.h"
#include "vrcommon/drivers/drivermanifest.h"
#include "vrcommon/drivers/driverproviders.h"

/// Which of a driver's root objects a process wants.
enum class EDriverProviderKind : int32_t {
    Watchdog = 0,
    Server = 1,
    CompositorPlugin = 2,
};

/// An installed driver: its manifest, its settings as they were at start-up, and what is loaded.
struct DriverRecord_t : CDriverManifest {
    /// Loads the library and initialises the provider of that kind, unless there is one already.
    /// The context must outlive the provider. A server provider's properties go to `pProperties`.
    vr::EVRInitError Load(EDriverProviderKind eKind, vr::IVRDriverContext& context,
                          vr::IVRProperties* pProperties);

    /// Cleans up every provider and unloads the library.
    void Unload();

    bool bEnabled = false;
    bool bEnabledByDefault = false;
    bool bBlockedBySafeMode = false;
    int32_t nLoadPriority = 0;

    std::optional<os::CLibrary> library;
    vr::DriverFactory_t* pfnFactory = nullptr;
    std::unique_ptr<CWatchdogTrackedDeviceProvider> pWatchdogProvider;
    std::unique_ptr<CServerTrackedDeviceProvider> pServerProvider;
    std::unique_ptr<CCompositorPluginProvider> pPluginProvider;

private:
    std::string GetLibraryPath() const;
    vr::EVRInitError LoadLibrary();
    vr::EVRInitError LoadWatchdogProvider(vr::IVRDriverContext& context);
    vr::EVRInitError LoadServerProvider(vr::IVRDriverContext& context,
                                        vr::IVRProperties* pProperties,
                                        const std::string& sConfigFolder);
    vr::EVRInitError LoadPluginProvider(vr::IVRDriverContext& context);
    vr::EVRInitError ReportMissingProvider() const;
    vr::EVRInitError ReportInitError(vr::EVRInitError eError) const;
    void UnloadUnusedLibrary();
};
