#include "trackhub/apps/appinfomanager.h"

#include "generated_proto/vr_session_messages.pb.h"
#include "tandril/chaperone.h"
#include "trackhub/apps/applauncher.h"
#include "vrcommon/chaperone/chaperonepaths.h"
#include "vrcore/ipc/connectionthread.h"
#include "vrcore/process.h"
#include "vrcore/strings.h"
#include "vrcore/timer.h"

#include <vector>

using namespace vr;

namespace {

constexpr const char* k_pchRoomSetupKey = "tandril.tool.lumetra_room_setup";

/// Becomes any response whose only content is the error.
struct Answer_t {
    EVRApplicationError eError;

    template <typename Response>
    operator std::optional<Response>() const {
        Response response;
        response.set_error(eError);
        return response;
    }
};

} // namespace

void CAppInfoManager::RegisterHandlers(CConnectionThread& connection) {
#define X(Name)                                                                                    \
    connection.RegisterHandler<VRMsg_##Name>([this](auto&, const auto& request, auto& response) {  \
        response = *Name(request);                                                                 \
        return true;                                                                               \
    });
    VR_APPLICATION_REQUESTS(X)
#undef X
    connection.RegisterHandler<VRMsg_LaunchInternalProcess, CAppCoreContext>(
        [this](CAppCoreContext& client, const auto& request, auto& response) {
            response = LaunchInternalProcessFor(client.GetProcessId(), request);
            return true;
        });
    connection.RegisterHandler<VRMsg_StartAutolaunchOverlays>([this](auto&, const auto&) {
        StartAutolaunchOverlays();
        return true;
    });
    connection.RegisterHandler<VRMsg_AbortApplicationTransition>([this](auto&, const auto&) {
        const std::scoped_lock lock(m_mutex);
        m_scene.Abort();
        return true;
    });
    connection.RegisterHandler<VRMsg_OculusSDKStart>([this](auto&, const auto& request) {
        OnOutsideRuntimeStart(request);
        return true;
    });
}

std::optional<CVRMsg_ApplicationInfo>
CAppInfoManager::GetApplicationInfo(const CVRMsg_GetApplicationInfo& request) {
    const std::scoped_lock lock(m_mutex);
    const AppRecord_t* pRecord = m_list.Find(request.app_key());
    if (!pRecord)
        return Answer_t{VRApplicationError_UnknownApplication};
    CVRMsg_ApplicationInfo info;
    *info.mutable_manifest() = pRecord->manifest;
    *info.mutable_options() = pRecord->options;
    info.set_revision(pRecord->unRevision);
    return info;
}

EVRApplicationError CAppInfoManager::AnnounceListChange(EVRApplicationError eError) {
    if (!eError)
        m_events.QueueSimpleEvent(VREvent_ApplicationListUpdated);
    return eError;
}

std::optional<CVRMsg_ApplicationManifestResponse>
CAppInfoManager::AddApplicationManifest(const CVRMsg_ApplicationManifestRequest& request) {
    const std::scoped_lock lock(m_mutex);
    return Answer_t{
        AnnounceListChange(m_list.AddManifest(request.manifest_path(), !request.temporary()))};
}

std::optional<CVRMsg_ApplicationManifestResponse>
CAppInfoManager::RemoveApplicationManifest(const CVRMsg_ApplicationManifestRequest& request) {
    const std::scoped_lock lock(m_mutex);
    return Answer_t{AnnounceListChange(m_list.RemoveManifest(request.manifest_path()))};
}

EVRApplicationError CAppInfoManager::ReplaceOptions(const AppRecord_t* pRecord,
                                                    AppOptions_t options) {
    if (!pRecord)
        return VRApplicationError_UnknownApplication;
    return !pRecord->manifest.is_instance() && m_list.SetOptions(*pRecord, std::move(options))
               ? VRApplicationError_None
               : VRApplicationError_InvalidApplication;
}

std::optional<CVRMsg_SetApplicationOptionsResponse>
CAppInfoManager::SetApplicationOptions(const CVRMsg_SetApplicationOptions& request) {
    const std::scoped_lock lock(m_mutex);
    return Answer_t{ReplaceOptions(m_list.Find(request.app_key()), request.options())};
}

EVRApplicationError CAppInfoManager::MakeDefault(const std::string& sKey,
                                                 const std::string& sMimeType) {
    const AppRecord_t* pChosen = m_list.Find(sKey);
    // What each changed application had, to put back when a later change cannot be saved: a type
    // whose old default was taken away but whose new one was not set would have none.
    std::vector<std::pair<std::string, AppOptions_t>> earlierOptions;
    if (!sKey.empty()) {
        const AppOptions_t previous = pChosen ? pChosen->options : AppOptions_t();
        AppOptions_t options = previous;
        if (!HasMimeType(options.default_mime_types(), sMimeType))
            options.add_default_mime_types()->set_mime_type(sMimeType);
        if (const EVRApplicationError eError = ReplaceOptions(pChosen, std::move(options)))
            return eError;
        earlierOptions.emplace_back(pChosen->Key(), previous);
    }
    for (const AppRecord_t* pOther : m_list.GetAll()) {
        if (pOther == pChosen || !HasMimeType(pOther->options.default_mime_types(), sMimeType))
            continue;
        AppOptions_t options = pOther->options;
        MimeTypes_t& types = *options.mutable_default_mime_types();
        types.erase(std::remove_if(types.begin(), types.end(),
                                   [&](const auto& type) { return type.mime_type() == sMimeType; }),
                    types.end());
        AppOptions_t previous = pOther->options;
        if (!m_list.SetOptions(*pOther, std::move(options))) {
            for (auto changed = earlierOptions.rbegin(); changed != earlierOptions.rend();
                 ++changed) {
                if (const AppRecord_t* pChanged = m_list.Find(changed->first))
                    m_list.SetOptions(*pChanged, std::move(changed->second));
            }
            return VRApplicationError_InvalidApplication;
        }
        earlierOptions.emplace_back(pOther->Key(), std::move(previous));
    }
    return VRApplicationError_None;
}

std::optional<CVRMsg_SetDefaultApplicationForMimeTypeResponse>
CAppInfoManager::SetDefaultApplicationForMimeType(
    const CVRMsg_SetDefaultApplicationForMimeType& request) {
    const std::scoped_lock lock(m_mutex);
    return Answer_t{MakeDefault(request.app_key(), request.mime_type())};
}

const AppRecord_t* CAppInfoManager::IdentifyProcess(uint32_t unProcessId, const std::string& sKey) {
    const AppRecord_t* pRecord = m_list.Find(sKey);
    if (const AppRecord_t* pPresent = FindApplicationOf(unProcessId);
        !pRecord && pPresent && pPresent->manifest.is_self_identified() && IsValidAppKey(sKey)) {
        AppManifest_t manifest = MakeInstanceManifest(pPresent->manifest, sKey);
        manifest.set_name(sKey);
        pRecord = m_list.Add(std::move(manifest));
    }
    if (pRecord)
        m_list.SetProcess(*pRecord, unProcessId);
    return pRecord;
}

std::optional<CVRMsg_SetApplicationProcessIdResponse>
CAppInfoManager::SetApplicationProcessId(const CVRMsg_SetApplicationProcessId& request) {
    const std::string sKey = StringToLower(request.app_key());
    if (const std::scoped_lock lock(m_mutex); !IdentifyProcess(request.process_id(), sKey))
        return Answer_t{VRApplicationError_UnknownApplication};
    if (const ClientPtr pClient = m_clients.FindClientByProcessId(request.process_id()))
        m_clients.ChangeAppKey(pClient, sKey);
    return Answer_t{VRApplicationError_None};
}

void CAppInfoManager::StampLaunchTime(const AppRecord_t& record) {
    AppOptions_t options = record.options;
    options.set_last_launch_time(GetUnixTime());
    m_list.SetOptions(record, std::move(options));
}

EVRApplicationError CAppInfoManager::Launch(const AppRecord_t* pRecord,
                                            const std::string& sArguments) {
    if (m_lifetime.IsQuitting())
        return VRApplicationError_LumetraIsExiting;
    if (!pRecord)
        return VRApplicationError_UnknownApplication;
    const AppManifest_t& manifest = pRecord->manifest;
    if (manifest.is_template())
        return VRApplicationError_IsTemplate;
    if (pRecord->unProcessId != 0 && pRecord->Key() != m_scene.GetStartingKey())
        return VRApplicationError_ApplicationAlreadyRunning;
    if (!HasKnownLaunchType(manifest))
        return VRApplicationError_InvalidApplication;
    if (const auto eError = m_scene.FindConflict(*pRecord);
        eError && !manifest.is_dashboard_overlay())
        return eError;

    // A start that fails leaves the application's options as they were.
    const std::string sKey = pRecord->Key();
    const EVRApplicationError eError =
        manifest.is_dashboard_overlay()
            ? StartApplication(m_list, *pRecord, manifest, sArguments).eError
            : m_scene.Launch(*pRecord, sArguments);
    if (const AppRecord_t* pStarted = m_list.Find(sKey); pStarted && !eError)
        StampLaunchTime(*pStarted);
    return eError;
}

std::optional<CVRMsg_LaunchApplicationResponse>
CAppInfoManager::LaunchApplication(const CVRMsg_LaunchApplication& request) {
    const std::scoped_lock lock(m_mutex);
    return Answer_t{Launch(m_list.Find(request.app_key()))};
}

void CAppInfoManager::StartAutolaunchOverlays() {
    const std::scoped_lock lock(m_mutex);
    for (const AppRecord_t* pRecord : m_list.GetAll()) {
        if (pRecord->options.autolaunch() && pRecord->manifest.is_dashboard_overlay())
            Launch(pRecord);
    }
}

std::optional<CVRMsg_LaunchTemplateApplicationResponse>
CAppInfoManager::LaunchTemplateApplication(const CVRMsg_LaunchTemplateApplication& request) {
    const std::string sKey = StringToLower(request.new_app_key());
    const std::scoped_lock lock(m_mutex);
    if (m_list.Find(sKey))
        return Answer_t{VRApplicationError_AppKeyAlreadyExists};
    const AppRecord_t* pTemplate = m_list.Find(request.template_app_key());
    if (!pTemplate || !IsValidAppKey(sKey))
        return Answer_t{VRApplicationError_InvalidApplication};

    AppManifest_t manifest = MakeInstanceManifest(pTemplate->manifest, sKey);
    for (const auto& pair : request.overrides())
        ApplyOverride(manifest, pair.key(), pair.value());
    const AppRecord_t* pRecord = m_list.Add(std::move(manifest));
    if (!pRecord)
        return Answer_t{VRApplicationError_InvalidApplication};
    // An instance that did not start would be listed with nothing behind it.
    const EVRApplicationError eError = Launch(pRecord);
    if (eError)
        m_list.RemoveInstance(sKey);
    return Answer_t{eError};
}

std::optional<CVRMsg_LaunchApplicationForMimeTypeResponse>
CAppInfoManager::LaunchApplicationForMimeType(const CVRMsg_LaunchApplicationForMimeType& request) {
    const std::scoped_lock lock(m_mutex);
    const AppRecord_t* pRecord = m_list.FindFirst([&](const AppRecord_t& each) {
        return HasMimeType(each.options.default_mime_types(), request.mime_type());
    });
    const EVRApplicationError eError = Launch(pRecord, request.arguments());
    if (eError == VRApplicationError_ApplicationAlreadyRunning ||
        eError == VRApplicationError_ApplicationAlreadyStarting) {
        m_launchArguments = {m_launchArguments.unHandle + 1, request.arguments(), pRecord->Key()};
        DeliverLaunchArguments();
    }
    return Answer_t{eError};
}

std::optional<CVRMsg_GetApplicationLaunchArgumentsResponse>
CAppInfoManager::GetApplicationLaunchArguments(
    const CVRMsg_GetApplicationLaunchArguments& request) {
    const std::scoped_lock lock(m_mutex);
    CVRMsg_GetApplicationLaunchArgumentsResponse response;
    response.set_found(request.handle() != 0 && request.handle() == m_launchArguments.unHandle);
    response.set_arguments(response.found() ? m_launchArguments.sText : "");
    return response;
}

EVRApplicationError CAppInfoManager::CheckPrelaunch(const AppRecord_t* pRecord) {
    if (!pRecord)
        return VRApplicationError_UnknownApplication;
    if (pRecord->manifest.is_template())
        return VRApplicationError_IsTemplate;
    if (const EVRApplicationError eError = m_scene.FindConflict(*pRecord))
        return eError;

    // Waiting makes sense only where there is a program to set the play area up with.
    if (const AppRecord_t* pRoomSetup = m_list.Find(k_pchRoomSetupKey);
        pRoomSetup && pRoomSetup != pRecord &&
        g_chaperonePaths.state.Read().value_or(0) >= ChaperoneCalibrationState_Error)
        return VRApplicationError_WaitingForChaperone;

    const EVRApplicationError eError = m_scene.Expect(*pRecord);
    if (!eError)
        StampLaunchTime(*pRecord);
    return eError;
}

std::optional<CVRMsg_PerformApplicationPrelaunchCheckResponse>
CAppInfoManager::PerformApplicationPrelaunchCheck(
    const CVRMsg_PerformApplicationPrelaunchCheck& request) {
    const std::scoped_lock lock(m_mutex);
    return Answer_t{CheckPrelaunch(m_list.Find(request.app_key()))};
}

std::optional<CVRMsg_CancelApplicationLaunchResponse>
CAppInfoManager::CancelApplicationLaunch(const CVRMsg_CancelApplicationLaunch&) {
    const std::scoped_lock lock(m_mutex);
    CVRMsg_CancelApplicationLaunchResponse response;
    response.set_canceled(m_scene.CancelExpectation());
    return response;
}

void CAppInfoManager::OnOutsideRuntimeStart(const CVRMsg_OculusSDKStart& request) {
    LogInfo("OculusSDKStart for %s\n", request.app_key().c_str());
    const auto& ids = request.process_ids();
    if (m_clients.FindClientByAppKey(request.app_key()) ||
        std::any_of(ids.begin(), ids.end(), [this](uint32_t unId) {
            return m_clients.FindClientByProcessId(unId) != nullptr;
        })) {
        LogInfo("... ignoring that, because the app has connected\n");
        return;
    }
    LogInfo("... cleaning up that app\n");
    CancelApplicationLaunch({});
}

CVRMsg_LaunchInternalProcessResponse
CAppInfoManager::LaunchInternalProcessFor(uint32_t unCallerId,
                                          const CVRMsg_LaunchInternalProcess& request) {
    const std::scoped_lock lock(m_mutex);
    const AppRecord_t* pRecord = FindApplicationOf(unCallerId);
    LaunchResult_t result;
    if (!pRecord) {
        result.eError = VRApplicationError_UnknownApplication;
    } else if (pRecord->manifest.is_template()) {
        result.eError = VRApplicationError_IsTemplate;
    } else if (m_scene.FindConflict(*pRecord)) {
        result.eError = VRApplicationError_ApplicationAlreadyStarting;
    } else {
        AppManifest_t program;
        program.set_binary_path(request.binary_path());
        program.set_working_directory(request.working_directory());
        result = StartApplication(m_list, *pRecord, program, request.arguments());
    }

    CVRMsg_LaunchInternalProcessResponse response;
    response.set_error(result.eError);
    if (!result.eError)
        response.set_process_id(result.unProcessId);
    return response;
}

std::optional<CVRMsg_LaunchInternalProcessResponse>
CAppInfoManager::LaunchInternalProcess(const CVRMsg_LaunchInternalProcess& request) {
    return LaunchInternalProcessFor(ProcessGetCurrentId(), request);
}
