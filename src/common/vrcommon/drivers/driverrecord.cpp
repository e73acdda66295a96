#include "vrcommon/drivers/driverrecord.h"

#include "os/names.h"
#include "tandril/propertyaccessor.h"
#include "vrcommon/names/enumnames.h"
#include "vrcore/crashreporting.h"
#include "vrcore/files.h"
#include "vrcore/log.h"
#include "vrcore/pathregistry.h"
#include "vrcore/paths.h"

using namespace vr;

namespace {

/// A library's own start-up code may look for files beside it.
std::optional<os::CLibrary> LoadFromItsFolder(const std::string& sPath, std::string& sError) {
    const std::string sWorkingDirectory = GetWorkingDirectory();
    ChangeWorkingDirectory(StripFilename(sPath));
    std::optional<os::CLibrary> library = os::CLibrary::Load(sPath, &sError);
    ChangeWorkingDirectory(sWorkingDirectory);
    return library;
}

template <class Provider>
void CleanUp(std::unique_ptr<Provider>& pProvider) {
    if (pProvider)
        pProvider->Cleanup();
    pProvider.reset();
}

} // namespace

EVRInitError DriverRecord_t::Load(EDriverProviderKind eKind, IVRDriverContext& context,
                                  IVRProperties* pProperties) {
    std::string sConfigPath;
    if (!PathRegistry_GetPaths(nullptr, &sConfigPath, nullptr))
        return VRInitError_Init_PathRegistryNotFound;
    const std::string sConfigFolder = sConfigPath.empty() ? "" : JoinPath(sConfigPath, sName);
    if (!sConfigFolder.empty() && !CreateDirectoryRecursive(sConfigFolder)) {
        LogInfo("Unable to create user config dir %s for driver %s.\n", sConfigFolder.c_str(),
                sName.c_str());
        return VRInitError_Driver_Failed;
    }
    if (bResourceOnly) {
        LogInfo("Loaded resource-only driver %s from %s\n", sName.c_str(),
                GetLibraryPath().c_str());
        return VRInitError_None;
    }

    EVRInitError eError = LoadLibrary();
    if (eError != VRInitError_None)
        return eError;
    switch (eKind) {
    case EDriverProviderKind::Watchdog:
        eError = LoadWatchdogProvider(context);
        break;
    case EDriverProviderKind::Server:
        eError = LoadServerProvider(context, pProperties, sConfigFolder);
        break;
    case EDriverProviderKind::CompositorPlugin:
        eError = LoadPluginProvider(context);
        break;
    }
    if (eError != VRInitError_None)
        UnloadUnusedLibrary();
    return eError;
}

void DriverRecord_t::Unload() {
    CleanUp(pServerProvider);
    CleanUp(pWatchdogProvider);
    CleanUp(pPluginProvider);
    UnloadUnusedLibrary();
}

std::string DriverRecord_t::GetLibraryPath() const {
    return JoinPath4(sDirectory, "bin", os::k_pchPlatformName, "driver_" + sName + ".so");
}

EVRInitError DriverRecord_t::LoadLibrary() {
    if (library)
        return VRInitError_None;

    const std::string sPath = GetLibraryPath();
    if (!FileExists(sPath)) {
        LogInfo("Unable to load driver %s. Primary driver shared library not found on filesystem "
                "(for this architecture): %s.\n",
                sName.c_str(), sPath.c_str());
        return VRInitError_Init_FileNotFound;
    }
    std::string sError;
    library = LoadFromItsFolder(sPath, sError);
    if (!library) {
        // Whatever the folder holds is the installer's doing, not a fault of this program.
        LogWithLevel(LogLevel_Error, "Unable to load driver %s from %s (%s)\n", sName.c_str(),
                     sPath.c_str(), sError.c_str());
        return VRInitError_Init_FileNotFound;
    }
    if (!library->Bind(k_pchDriverFactoryName, pfnFactory)) {
        library.reset();
        LogInfo("Could not find factor function in driver %s from %s.\n", sName.c_str(),
                sPath.c_str());
        return VRInitError_Init_FactoryNotFound;
    }
    return VRInitError_None;
}

EVRInitError DriverRecord_t::LoadWatchdogProvider(IVRDriverContext& context) {
    if (pWatchdogProvider)
        return VRInitError_None;
    auto pProvider = CreateWatchdogProvider(*pfnFactory);
    if (!pProvider)
        return ReportMissingProvider();
    if (const EVRInitError eError = pProvider->Init(&context))
        return ReportInitError(eError);
    pWatchdogProvider = std::move(pProvider);
    return VRInitError_None;
}

EVRInitError DriverRecord_t::LoadServerProvider(IVRDriverContext& context,
                                                IVRProperties* pProperties,
                                                const std::string& sConfigFolder) {
    if (pServerProvider)
        return VRInitError_None;
    if (sConfigFolder.empty()) {
        LogInfo("LoadDriver called when there is no user config directory set\n");
        return VRInitError_Driver_Failed;
    }
    auto pProvider = CreateServerProvider(*pfnFactory, context);
    if (!pProvider)
        return ReportMissingProvider();

    const CPropertyAccessor properties(pProperties);
    const DriverHandle_t ulDriver = context.GetDriverHandle();
    properties.SetString(ulDriver, Prop_InstallPath_String, sDirectory);
    properties.SetString(ulDriver, Prop_UserConfigPath_String, sConfigFolder);
    properties.SetString(ulDriver, Prop_TrackingSystemName_String, sName);
    properties.SetString(ulDriver, Prop_ActualTrackingSystemName_String, sName);
    properties.Set(ulDriver, Prop_SpatialAnchorsSupport_Bool, bSpatialAnchorsSupport);

    // Also after a failure: the driver's handler would outlive its library.
    const EVRInitError eError = pProvider->InitProvider(sName);
    if (InstallUnhandledExceptionFilter())
        LogInfo("DriverManager %s init called SetUnhandledExceptionFilter\n", sName.c_str());
    if (eError != VRInitError_None)
        return ReportInitError(eError);

    pServerProvider = std::move(pProvider);
    LogInfo("Loaded server driver %s (%s) from %s\n", sName.c_str(),
            pServerProvider->GetImplementedVersion(), GetLibraryPath().c_str());
    return VRInitError_None;
}

EVRInitError DriverRecord_t::LoadPluginProvider(IVRDriverContext& context) {
    if (pPluginProvider)
        return VRInitError_None;
    int nFactoryError = 0;
    auto pProvider = CreateSceneMixerPluginProvider(*pfnFactory, nFactoryError);
    if (!pProvider)
        return nFactoryError ? EVRInitError(nFactoryError) : VRInitError_Init_InterfaceNotFound;
    if (const EVRInitError eError = pProvider->Init(&context))
        return ReportInitError(eError);
    pPluginProvider = std::move(pProvider);
    return VRInitError_None;
}

EVRInitError DriverRecord_t::ReportMissingProvider() const {
    LogInfo("Could not create interface in driver %s from %s.\n", sName.c_str(),
            GetLibraryPath().c_str());
    return VRInitError_Init_InterfaceNotFound;
}

EVRInitError DriverRecord_t::ReportInitError(EVRInitError eError) const {
    LogInfo("error %s when initing driver %s from %s.\n", EVRInitErrorToString(eError),
            sName.c_str(), GetLibraryPath().c_str());
    return eError;
}

void DriverRecord_t::UnloadUnusedLibrary() {
    if (pServerProvider || pWatchdogProvider || pPluginProvider)
        return;
    pfnFactory = nullptr;
    library.reset();
}
