// What changes the list or the user's options, and what starts applications.

#include "vrcommon/applications/vrapplicationslatest.h"

#include "tandril/internal/overlayinternal.h"
#include "tandril/overlay.h"
#include "tandril/settings.h"
#include "vrcommon/applications/applicationserver.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcore/json.h"
#include "vrcore/process.h"
#include "vrcore/strings.h"

namespace vr {
namespace {

using Error = EVRApplicationError;

template <typename Response>
Error ErrorOf(const std::optional<Response>& response) {
    return response ? static_cast<Error>(response->error()) : VRApplicationError_IPCFailed;
}

template <typename Request>
Request RequestForKey(const char* pchAppKey) {
    Request request;
    request.set_app_key(EmptyIfNull(pchAppKey));
    return request;
}

bool IsBuiltInGameTheater(const char* pchTemplateKey) {
    IVRSettings* pSettings = vr_internal::VRSettings();
    return StringEqualsIgnoreCase(pchTemplateKey, "tandril.tool.lumetra_desktop_gametheatre") &&
           !(pSettings && pSettings->GetBool("dashboard", "enableLegacyGameTheater"));
}

} // namespace

Error CVRApplicationsLatest::AddApplicationManifest(const char* pchPath, bool bTemporary) {
    CVRMsg_ApplicationManifestRequest request;
    request.set_manifest_path(EmptyIfNull(pchPath));
    request.set_temporary(bTemporary);
    return ErrorOf(m_pServer->AddApplicationManifest(request));
}

Error CVRApplicationsLatest::RemoveApplicationManifest(const char* pchPath) {
    CVRMsg_ApplicationManifestRequest request;
    request.set_manifest_path(EmptyIfNull(pchPath));
    return ErrorOf(m_pServer->RemoveApplicationManifest(request));
}

Error CVRApplicationsLatest::SetApplicationProcessId(uint32_t unPid, const char* pchAppKey) {
    auto request = RequestForKey<CVRMsg_SetApplicationProcessId>(pchAppKey);
    request.set_process_id(unPid);
    return ErrorOf(m_pServer->SetApplicationProcessId(request));
}

Error CVRApplicationsLatest::SetApplicationAutoLaunchOption(const char* pchAppKey,
                                                            bool bAutoLaunch) {
    const InfoPtr pInfo = GetApplicationInfo(pchAppKey);
    if (!pInfo)
        return VRApplicationError_UnknownApplication;
    if (!pInfo->manifest().is_dashboard_overlay())
        return VRApplicationError_InvalidApplication;
    auto request = RequestForKey<CVRMsg_SetApplicationOptions>(pchAppKey);
    *request.mutable_options() = pInfo->options();
    request.mutable_options()->set_autolaunch(bAutoLaunch);
    return ErrorOf(m_pServer->SetApplicationOptions(request));
}

Error CVRApplicationsLatest::SetDefaultApplicationForMimeType(const char* pchAppKey,
                                                              const char* pchMimeType) {
    if (*EmptyIfNull(pchAppKey) && !GetApplicationInfo(pchAppKey))
        return VRApplicationError_UnknownApplication;
    auto request = RequestForKey<CVRMsg_SetDefaultApplicationForMimeType>(pchAppKey);
    request.set_mime_type(EmptyIfNull(pchMimeType));
    return ErrorOf(m_pServer->SetDefaultApplicationForMimeType(request));
}

Error CVRApplicationsLatest::RequestLaunch(const char* pchAppKey, bool bDashboardOverlay) {
    if (!FindEntry(pchAppKey))
        return VRApplicationError_UnknownApplication;
    auto request = RequestForKey<CVRMsg_LaunchApplication>(pchAppKey);
    request.set_dashboard_overlay(bDashboardOverlay);
    return ErrorOf(m_pServer->LaunchApplication(request));
}

Error CVRApplicationsLatest::LaunchApplication(const char* pchAppKey) {
    const uint32_t unPid = GetProcessIdForApplication(pchAppKey);
    if (unPid == 0)
        return RequestLaunch(pchAppKey, false);
    LogInfo("Returning AlreadyRunning because process %u is running for process %s\n", unPid,
            pchAppKey);
    if (IVROverlayInternal* pOverlay = vr_internal::VROverlayInternal())
        pOverlay->HideDashboard("launch_app_already_running");
    return VRApplicationError_ApplicationAlreadyRunning;
}

Error CVRApplicationsLatest::LaunchDashboardOverlay(const char* pchAppKey) {
    const uint32_t unPid = GetProcessIdForApplication(pchAppKey);
    if (unPid == 0)
        return RequestLaunch(pchAppKey, true);
    LogInfo(
        "Returning AlreadyRunning for LaunchDashboardOverlay %s because that is running as %u\n",
        pchAppKey, unPid);
    return VRApplicationError_ApplicationAlreadyRunning;
}

Error CVRApplicationsLatest::LaunchTemplateApplication(const char* pchTemplateKey,
                                                       const char* pchNewKey,
                                                       const AppOverrideKey_t* pOverrides,
                                                       uint32_t unCount) {
    if (!pchTemplateKey || !pchNewKey)
        return VRApplicationError_InvalidParameter;
    const std::span overrides(pOverrides, pOverrides ? unCount : 0);
    if (IsBuiltInGameTheater(pchTemplateKey))
        return CreateGameTheater(pchNewKey, overrides);
    if (!FindEntry(pchTemplateKey))
        return VRApplicationError_UnknownApplication;
    if (FindEntry(pchNewKey)) {
        LogInfo("Returning AlreadyRunning for LaunchTemplateApplication %s -> %s  because that new "
                "key exists already\n",
                pchTemplateKey, pchNewKey);
        return VRApplicationError_ApplicationAlreadyRunning;
    }

    CVRMsg_LaunchTemplateApplication request;
    request.set_template_app_key(pchTemplateKey);
    request.set_new_app_key(pchNewKey);
    for (const AppOverrideKey_t& pair : overrides) {
        auto& entry = *request.add_overrides();
        entry.set_key(EmptyIfNull(pair.pchKey));
        entry.set_value(EmptyIfNull(pair.pchValue));
    }
    return ErrorOf(m_pServer->LaunchTemplateApplication(request));
}

Error CVRApplicationsLatest::CreateGameTheater(const char* pchKey,
                                               std::span<const AppOverrideKey_t> overrides) {
    constexpr float k_flWidthMeters = 3;
    IVROverlay* pOverlay = vr_internal::VROverlay();
    if (!pOverlay) {
        LogWithLevel(LogLevel_Error,
                     "Attempt to launch desktop game theater while scenemixer not running");
        return VRApplicationError_LaunchFailed;
    }
    VROverlayHandle_t ulMain = 0, ulThumbnail = 0;
    if (!pOverlay->FindOverlay(pchKey, &ulMain))
        return VRApplicationError_None;

    const char* pchName = "Desktop Game Theater";
    for (const AppOverrideKey_t& pair : overrides) {
        if (StringEqualsIgnoreCase(EmptyIfNull(pair.pchKey), "name"))
            pchName = EmptyIfNull(pair.pchValue);
    }
    if (pOverlay->CreateDashboardOverlay(pchKey, pchName, &ulMain, &ulThumbnail))
        return VRApplicationError_LaunchFailed;

    pOverlay->SetOverlayFromFile(ulThumbnail, "icon_lumetra_desktopgame.png");
    for (const uint32_t unFlag :
         {VROverlayFlags_IgnoreTextureAlpha, VROverlayFlags_EnableControlBar,
          VROverlayFlags_EnableControlBarClose})
        pOverlay->SetOverlayFlag(ulMain, unFlag, true);
    pOverlay->SetOverlayWidthInMeters(ulMain, k_flWidthMeters);
    if (m_destroyOnClose)
        m_destroyOnClose(ulMain);
    return VRApplicationError_None;
}

Error CVRApplicationsLatest::LaunchApplicationForMimeType(const char* pchMimeType,
                                                          const char* pchArguments) {
    CVRMsg_LaunchApplicationForMimeType request;
    request.set_mime_type(EmptyIfNull(pchMimeType));
    request.set_arguments(EmptyIfNull(pchArguments));
    return ErrorOf(m_pServer->LaunchApplicationForMimeType(request));
}

uint32_t CVRApplicationsLatest::GetApplicationLaunchArguments(uint32_t unHandle, char* pchBuffer,
                                                              uint32_t unBufferSize) {
    CVRMsg_GetApplicationLaunchArguments request;
    request.set_handle(unHandle);
    const auto response = m_pServer->GetApplicationLaunchArguments(request);
    return response && response->found()
               ? CopyStringToBuffer(response->arguments(), pchBuffer, unBufferSize)
               : 0;
}

bool CVRApplicationsLatest::CancelApplicationLaunch(const char* pchAppKey) {
    const InfoPtr pInfo = GetApplicationInfo(pchAppKey);
    if (!pInfo || pInfo->manifest().is_dashboard_overlay())
        return false;
    const auto response = m_pServer->CancelApplicationLaunch(
        RequestForKey<CVRMsg_CancelApplicationLaunch>(pchAppKey));
    return response && response->canceled();
}

Error CVRApplicationsLatest::PerformApplicationPrelaunchCheck(const char* pchAppKey) {
    const InfoPtr pInfo = GetApplicationInfo(pchAppKey);
    if (!pInfo)
        return VRApplicationError_UnknownApplication;
    if (pInfo->manifest().is_dashboard_overlay())
        return VRApplicationError_InvalidApplication;
    return ErrorOf(m_pServer->PerformApplicationPrelaunchCheck(
        RequestForKey<CVRMsg_PerformApplicationPrelaunchCheck>(pchAppKey)));
}

Error CVRApplicationsLatest::LaunchInternalProcess(const char* pchBinaryPath,
                                                   const char* pchArguments,
                                                   const char* pchWorkingDirectory) {
    if (!pchBinaryPath)
        return VRApplicationError_InvalidApplication;
    CVRMsg_LaunchInternalProcess request;
    request.set_binary_path(pchBinaryPath);
    if (pchArguments)
        request.set_arguments(pchArguments);
    if (pchWorkingDirectory)
        request.set_working_directory(pchWorkingDirectory);

    const auto response = m_pServer->LaunchInternalProcess(request);
    if (!ErrorOf(response))
        HandOverlaysTo(response->process_id());
    return ErrorOf(response);
}

Error CVRApplicationsLatest::PrepareInternalProcessTransition(uint32_t unNewPid) {
    HandOverlaysTo(unNewPid);
    AppKeyBuffer_t key{};
    if (GetApplicationKeyForProcess(unNewPid, key.data(), key.size()))
        return VRApplicationError_UnknownApplication;
    return SetApplicationProcessId(unNewPid, key.data());
}

void CVRApplicationsLatest::HandOverlaysTo(uint32_t unNewPid) {
    Json::Value request, reply;
    request["type"] = "prepare_internal_process_transition";
    request["old_pid"] = ProcessGetCurrentId();
    request["new_pid"] = unNewPid;
    m_replyMailbox.SendAndWaitForReply("scenemixer_systemlayer", std::move(request),
                                       "prepare_internal_process_transition_response", reply);
}

} // namespace vr
