#include "webshell/common/webshellinit.h"

#include "tandril/internal/appcoreinternal.h"
#include "tandril/internal/inputinternal.h"
#include "tandril/tandril_api.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcore/environment.h"
#include "vrcore/json.h"
#include "vrcore/log.h"
#include "vrcore/processlog.h"
#include "vrcore/timer.h"

namespace webshell {

namespace {

// Enough for a console opened later to receive the start of the log.
constexpr int64_t k_nLogSizeLimit = 131072;

std::string MakeStartupInfo(const std::string& sShortName) {
    Json::Value info;
    info["is_system_process"] = true;
    info["log_file_name"] = "appcore_" + sShortName;
    info["short_name"] = sShortName;
    return Json_ToStyledString(info);
}

vr::EVRInitError Connect(const std::string& sShortName) {
    vr::EVRInitError eError = vr::VRInitError_None;
    vr::VR_InitInternal2(&eError, vr::VRApplication_WebHelper, MakeStartupInfo(sShortName).c_str());
    ClearInterfaceContext();
    if (eError)
        return eError;
    if (!vr::VR_IsInterfaceVersionValid(vr::IVRSystem_Version))
        return vr::VRInitError_Init_InterfaceNotFound;
    auto* pSystem =
        static_cast<vr::IVRSystem*>(vr::VR_GetGenericInterface(vr::IVRSystem_Version, nullptr));
    if (!pSystem)
        return vr::VRInitError_Init_InterfaceNotFound;
    eError = pSystem->SetClientSdkVersion(vr::k_unSdkVersionMajor, vr::k_unSdkVersionMinor,
                                          vr::k_unSdkVersionBuild);
    return eError == vr::VRInitError_Init_ClientVersionAlreadyProvided ? vr::VRInitError_None
                                                                       : eError;
}

} // namespace

vr::EVRInitError InitVRAndLogging(const std::string& sShortName) {
    if (const vr::EVRInitError eError =
            GetProcessLog()->Init(true, sShortName.c_str(), nullptr, false, k_nLogSizeLimit))
        return eError;
    SetEnvironmentVariableAsString("LUMETRA_APPKEY", "tandril.component.webshell");

    if (const vr::EVRInitError eError = Connect(sShortName)) {
        vr::VR_ShutdownInternal();
        LogInfo("Failed to connect to Lumetra: %s\n", vr::VR_GetVRInitErrorAsSymbol(eError));
        return eError;
    }
    InitInterfaceContext(
        [](const char* pchVersion) { return vr::VR_GetGenericInterface(pchVersion, nullptr); },
        true);
    // No web-helper process reads controllers through the legacy calls, and a poll that finds no
    // event would otherwise run a whole input frame: every 11 ms in each page's web process.
    if (vr::IVRInputInternal* pInput = static_cast<vr::IVRInputInternal*>(
            vr::VR_GetGenericInterface(vr::IVRInputInternal_Version, nullptr)))
        pInput->SetLegacyInputAllowed(false);
    // Times that this process publishes are read by others, so it counts from the system's start.
    if (vr::IAppCoreInternal* pInternal = vr_internal::AppCoreInternal())
        InitHighResTimer(pInternal->GetClockOrigin());
    return vr::VRInitError_None;
}

} // namespace webshell
