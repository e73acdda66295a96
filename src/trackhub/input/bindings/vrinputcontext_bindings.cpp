/*
 * Carries a binding from the choice of its URL to the text that the client gets. StartLoad numbers
 * a load and hands it to the task runner; CraftyardLoadFromURLComplete accepts the result if that
 * number is still awaited, then stores it or has an outdated choice replaced by a default.
 * PublishChange then makes the client ask again, and GetActionBindings answers from the same
 * states. The states are guarded by m_mutex, and all their changes pass through SetLoadState,
 * which keeps playtimes paired and wakes WaitForLoads.
 */
#include "trackhub/input/bindings/vrinputcontext.h"

#include "generated_proto/vr_input_messages.pb.h"
#include "trackhub/core/clients/eventqueue.h"
#include "trackhub/input/vrinputserver.h"
#include "vrcommon/input/bindingurls.h"
#include "vrcore/encoding.h"
#include "vrcore/files.h"
#include "vrcore/paths.h"

using namespace vr;
using Response = CVRMsg_Input_GetActionBindingsResponse;

namespace {

// The message in WaitForLoads spells out this time and has to change with it.
constexpr std::chrono::seconds k_loadPatience{2};
constexpr uint32_t k_unRequestsBetweenReports = 20;
// Tested just on requests that are also reported, so it should stay a multiple of the number
// above. With 20 and 50, for example, the first abort would come at 100, not at 50.
constexpr uint32_t k_unRequestsBetweenAborts = 100;

// A binding written for manifest version 3 doesn't fit a manifest that requires at least 4.
// Categories are compared when both are known; an unknown one on either side is no obstacle.
bool FitsManifest(const CActionBindingConfig& config, const CInputActionManifest& manifest) {
    const bool bCategoriesKnown = config.GetCategory() != ActionBindingCategory_Unknown &&
                                  manifest.GetCategory() != ActionBindingCategory_Unknown;
    return config.GetActionManifestVersion() >= manifest.GetMinimumRequiredVersion() &&
           (!bCategoriesKnown || config.GetCategory() == manifest.GetCategory());
}

} // namespace

// While a load runs, the editor's text stays in use, and without one there is no text. The view
// points into this state, so use it under m_mutex and before the state changes.
std::string_view ControllerBindingState_t::GetText() const {
    if (eState == BindingLoadState_Temporary || eState == BindingLoadState_Loading)
        return sTemporaryText;
    return eState == BindingLoadState_Loaded ? binding.sText : std::string_view();
}

void CVRInputContext::ReloadBindings() {
    const Lock lock(m_mutex);
    LoadAllBindings();
}

void CVRInputContext::ReloadBindingForControllerType(const std::string& sControllerType) {
    const Lock lock(m_mutex);
    if (!m_pManifest)
        return;
    if (const ControllerTypePtr pType = m_server.GetControllerTypes().Find(sControllerType))
        return LoadBindingForControllerType(*pType);
    LogWithLevel(LogLevel_Error,
                 "[Input] Attempt to reload config for unknown controller type %s\n",
                 sControllerType.c_str());
}

void CVRInputContext::LoadAllBindings() {
    if (!m_pManifest)
        return;
    for (const ControllerTypePtr& pType : m_server.GetControllerTypes().GetAll())
        LoadBindingForControllerType(*pType);
}

void CVRInputContext::LoadBindingForControllerType(const ControllerTypeInfo_t& type) {
    // A type without an active device is passed over; a binding it already has stays as it is.
    if (type.unActiveDeviceCount == 0)
        return;
    const std::string sAppKey = m_pClient->GetAppKey();
    const std::string& sType = type.sControllerType;
    BindingChoice_t choice = m_server.GetSelector().SelectBindingUrl(sAppKey, sType);

    if (!choice.sUrl.empty()) {
        LogInfo("[Input] %s (%s) attempting to load %s config from %s\n", sAppKey.c_str(),
                sType.c_str(), choice.pchSource, choice.sUrl.c_str());
        // The copy is the one that UseBinding wrote when this application and type last loaded a
        // shared binding successfully.
        if (IsCraftyardUrl(choice.sUrl) && !m_services.host.IsQuarnAvailable()) {
            const std::string sCopy = GetUserBindingFilePath(sAppKey, sType);
            LogInfo("[Input] App %s (%s) can't load %s because Quarn isn't present. Trying cache "
                    "file %s.\n",
                    sAppKey.c_str(), sType.c_str(), choice.sUrl.c_str(), sCopy.c_str());
            choice.sUrl = MakeAbsoluteUrl(sCopy, {});
        }
        StartLoad(sType, choice.sUrl);
    } else if (IsOpenXrApplicationType(m_pClient->GetApplicationType())) {
        // Such an application need not suggest bindings for every device.
        return PublishChange();
    } else {
        LogWithLevel(LogLevel_Error,
                     "[Input] %s (%s) has no configured binding. Input will not be available\n",
                     sAppKey.c_str(), sType.c_str());
    }

    // Also written when the URL is empty, so that an earlier URL doesn't linger. An OpenXR
    // application without a binding has returned before this.
    m_services.paths.SetString(m_pClient->GetContainer(), type.ulBindingUrlPath, choice.sUrl);
    // The token is an empty string, not null, when there is nothing to report.
    if (*choice.pchError)
        PostBindingEvent(VREvent_Input_BindingLoadFailed, type, choice.pchError);
}

void CVRInputContext::StartLoad(const std::string& sControllerType, const std::string& sUrl) {
    ControllerBindingState_t& state = m_bindings[sControllerType];
    // Stops a failing URL from being loaded over and over. Another URL is tried, which is how a
    // default can follow a rejected choice, and RemoveAllBindings forgets the failure together
    // with the state.
    if (state.eState == BindingLoadState_Failed && state.binding.sUrl == sUrl)
        return;
    // Waiters that this wakes find the state loading again and go on waiting. Nothing is published
    // yet; the client hears of it when the load ends.
    SetLoadState(state, BindingLoadState_Loading);
    state.binding.sUrl = sUrl;
    // Numbers start at 1, which leaves 0 to mean that no load is awaited. The count isn't reset
    // when bindings are removed, so a late result can't match a newer state.
    state.ulLoad = ++m_ulLoadCount;

    // The caller holds m_mutex and the completion takes it again, so the callback must not run on
    // this thread before the call returns.
    m_server.GetTasks().LoadBindingFromURL(
        m_pClient->GetAppKey(), sControllerType, sUrl,
        [pWeakThis = weak_from_this(), ulLoad = state.ulLoad](BindingFileOption_t&& binding,
                                                              bool bSuccess) {
            // The weak pointer keeps a pending load from prolonging the life of a context whose
            // client has gone.
            if (const auto pThis = pWeakThis.lock())
                return pThis->CraftyardLoadFromURLComplete(ulLoad, std::move(binding), bSuccess);
            LogWithLevel(LogLevel_Warning, "[Input] LoadBindingFromURL has no callback.\n");
        });
}

void CVRInputContext::CraftyardLoadFromURLComplete(uint64_t ulLoad, BindingFileOption_t&& binding,
                                                   bool bSuccess) {
    const Lock lock(m_mutex);
    const auto it = m_bindings.find(binding.sControllerType);
    // Say load 5 is under way when a reload starts load 6: result 5 is dropped here and 6 is used.
    // A result also finds no match after an editor's text has set the number to 0, or after the
    // bindings were removed.
    if (it == m_bindings.end() || it->second.ulLoad != ulLoad) {
        LogInfo("CraftyardLoadFromURLComplete for binding from %s, when we asked for:\n",
                binding.sUrl.c_str());
        for (const auto& [sType, state] : m_bindings) {
            if (state.eState != BindingLoadState_Loaded)
                LogInfo("  %s (%s, %d)", state.binding.sUrl.c_str(), sType.c_str(), state.eState);
        }
        return;
    }

    // The type name is the map's key, so it remains valid after the binding has been moved from.
    auto& [sType, state] = *it;
    const bool bReplaced = ReplaceIfOutOfDate(binding);
    // The state keeps the rejected URL and its text is withheld. As the default has a different
    // URL, StartLoad will accept it.
    if (bReplaced)
        SetLoadState(state, BindingLoadState_Failed);
    else
        UseBinding(state, std::move(binding), bSuccess);
    // After the state has changed, so that the new checksum covers it.
    PublishChange();

    if (const ControllerTypePtr pType = m_server.GetControllerTypes().Find(sType)) {
        // A replaced binding gets no token here, because OnSelectConfigComplete posts a more exact
        // one once the default has been selected.
        PostBindingEvent(bSuccess ? VREvent_Input_BindingLoadSuccessful
                                  : VREvent_Input_BindingLoadFailed,
                         *pType, bSuccess || bReplaced ? "" : "#input_binding_load_failed");
    }
}

/// Only what the user chose is replaced: there is nothing better than a default.
bool CVRInputContext::ReplaceIfOutOfDate(const BindingFileOption_t& binding) {
    const std::string& sAppKey = binding.sAppKey;
    const std::string& sType = binding.sControllerType;
    const ManifestPtr pManifest = m_server.GetManifests().GetManifest(sAppKey).pManifest;
    // An empty text, as from a failed load, tells nothing about versions, and without a manifest
    // there is nothing to compare with.
    if (binding.sText.empty() || !pManifest || FitsManifest(binding.config, *pManifest))
        return false;

    const CBindingSelector& selector = m_server.GetSelector();
    const std::string sChosen =
        selector.GetCurrentBindingUrl(sAppKey, sType, pManifest->GetCategory());
    const auto defaults = selector.GetDefaultBindingsForApp(sAppKey, sType);
    // A choice that is itself among the defaults is kept even if it doesn't fit; otherwise the
    // same default could be selected and rejected in turn without end.
    if (defaults.empty() || sChosen.empty() || std::ranges::count(defaults, sChosen) > 0)
        return false;

    LogInfo(
        "User had an invalid config selected for %s(%s) version %u < %u (%u) category %s != %s. "
        "Setting back to default URL %s\n",
        sAppKey.c_str(), sType.c_str(), binding.config.GetActionManifestVersion(),
        pManifest->GetMinimumRequiredVersion(), pManifest->GetVersion(),
        ActionBindingCategoryToString(binding.config.GetCategory()),
        ActionBindingCategoryToString(pManifest->GetCategory()), defaults.front().c_str());
    // Merely starts the selection. The setting changes in OnSelectConfigComplete, and until then
    // the type has no usable text.
    m_server.GetTasks().SelectBindingConfig(sAppKey, sType, defaults.front(),
                                            SelectBindingReason_BindingOutOfDate, weak_from_this());
    return true;
}

void CVRInputContext::UseBinding(ControllerBindingState_t& state, BindingFileOption_t&& binding,
                                 bool bSuccess) {
    if (!bSuccess) {
        LogWithLevel(LogLevel_Error, "CraftyardLoadFromURLComplete failed for binding from %s:\n",
                     binding.sUrl.c_str());
    } else if (IsCraftyardUrl(binding.sUrl)) {
        // The copy serves while the store is down.
        const std::string sCopy = GetUserBindingFilePath(binding.sAppKey, binding.sControllerType);
        if (!sCopy.empty())
            WriteStringToFileAtomic(sCopy, binding.sText);
    }
    // Ends the use of an editor's text, whether or not the load succeeded.
    state.sTemporaryText.clear();
    // Must precede SetLoadState, which reads the URL to decide whether a playtime starts. A failed
    // binding is stored too, as StartLoad compares its URL later.
    state.binding = std::move(binding);
    SetLoadState(state, bSuccess ? BindingLoadState_Loaded : BindingLoadState_Failed);
}

// Answers the request made in ReplaceIfOutOfDate; other reasons are ignored. It takes no m_mutex,
// so it must not touch the binding states.
void CVRInputContext::OnSelectConfigComplete(const BindingFileOption_t& binding,
                                             ESelectBindingReason eReason, bool bSuccess) {
    if (eReason != SelectBindingReason_BindingOutOfDate)
        return;
    const std::string& sAppKey = binding.sAppKey;
    const std::string& sType = binding.sControllerType;
    if (!bSuccess) {
        return LogInfo("CraftyardSelectConfig for BindingOutOfDate for %s(%s) attempt to set "
                       "default binding failed\n",
                       sAppKey.c_str(), sType.c_str());
    }
    m_server.SetCurrentBinding(sAppKey, sType, binding.sUrl);
    if (const ControllerTypePtr pType = m_server.GetControllerTypes().Find(sType)) {
        // Posted as a failure although the selection succeeded: the user has to learn that the
        // chosen binding was put aside.
        PostBindingEvent(VREvent_Input_BindingLoadFailed, *pType,
                         "#input_binding_load_below_minimum_version");
    }
}

void CVRInputContext::PostBindingEvent(EVREventType eEvent, const ControllerTypeInfo_t& type,
                                       const char* pchError) const {
    // Set before the event is queued, so that whoever reacts to the event finds the matching text.
    // An empty string clears an earlier error.
    m_services.paths.SetString(m_pClient->GetContainer(), type.ulBindingErrorPath, pchError);
    VREventData_t data{};
    data.bindingLoad = {m_pClient->GetContainer(), type.ulBindingErrorPath, type.ulBindingUrlPath,
                        type.ulBindingNamePath};
    m_services.events.QueueEvent(eEvent, k_unTrackedDeviceIndexInvalid, data);
}

void CVRInputContext::WaitForLoads(Lock& lock, const char* pchLogPrefix) {
    const auto IsLoading = [](const auto& entry) {
        return entry.second.eState == BindingLoadState_Loading;
    };
    // Waiting releases m_mutex, which is what lets the completions in. The states may therefore
    // differ afterwards, and callers must not keep references to them across this call. It returns
    // at once when nothing is loading.
    m_loadEnded.wait_for(lock, k_loadPatience,
                         [&] { return std::ranges::none_of(m_bindings, IsLoading); });
    // Loads that took too long are logged, not cancelled; their results are still accepted when
    // they arrive.
    for (const auto& [sType, state] : m_bindings) {
        if (state.eState != BindingLoadState_Loading)
            continue;
        LogWithLevel(LogLevel_Error,
                     "%s After 2 seconds loading is still in progress for controller('%s') "
                     "temporary binding(%s) url(%s)",
                     pchLogPrefix, sType.c_str(), state.sTemporaryText.c_str(),
                     state.binding.sUrl.c_str());
    }
}

void CVRInputContext::LoadTemporaryActionBindings(const std::string& sControllerType,
                                                  const std::string& sPath) {
    const Lock lock(m_mutex);
    if (!m_pManifest)
        return;
    const auto it = m_bindings.find(sControllerType);
    if (it == m_bindings.end()) {
        return LogWithLevel(
            LogLevel_Error,
            "LoadTemporaryActionBindingsForAppKey for controller type %s, which we didn't have\n",
            sControllerType.c_str());
    }
    std::string sText = ReadTextFile(sPath);
    // An unreadable or empty file leaves the current binding in use.
    if (sText.empty()) {
        return LogWithLevel(LogLevel_Error,
                            "LoadTemporaryActionBindingsForAppKey for controller type %s unable to "
                            "read cache file %s\n",
                            sControllerType.c_str(), sPath.c_str());
    }
    it->second.sTemporaryText = std::move(sText);
    // No load has the number 0, so a load still under way can't displace the editor's text.
    it->second.ulLoad = 0;
    SetLoadState(it->second, BindingLoadState_Temporary);
    PublishChange();
}

void CVRInputContext::GetActionBindings(Response& response) {
    const Lock lock(m_mutex);
    // A client that finds numbers in its block that the server never wrote asks again at each
    // frame, through no fault of its own, and is not to be given up on for it.
    const bool bProvoked = MendConnection();
    bool bPending = false;
    for (const auto& [sType, state] : m_bindings) {
        // An editor's text counts as pending too, although it is sent along below.
        bPending |=
            state.eState != BindingLoadState_Loaded && state.eState != BindingLoadState_Failed;
        if (const std::string_view svText = state.GetText(); !svText.empty())
            response.add_binding_json(svText.data(), svText.size());
    }
    // The map is sorted by controller type, so when nothing is pending the first type in that
    // order decides the result. With no bindings at all the result is a failure.
    const bool bFirstLoaded =
        !m_bindings.empty() && m_bindings.begin()->second.eState == BindingLoadState_Loaded;
    response.set_load_result(bPending       ? Response::LoadResult_Pending
                             : bFirstLoaded ? Response::LoadResult_Loaded
                                            : Response::LoadResult_Failed);
    // Made by the same function as the published checksum and under the same mutex, so the two
    // describe the same texts.
    response.set_binding_crc(GetBindingsChecksum());

    LoadedManifest_t manifest = m_server.GetManifests().GetManifest(m_pClient->GetAppKey());
    if (manifest.pManifest) {
        response.set_action_manifest_json(std::move(manifest.sText));
        response.set_action_manifest_path(std::move(manifest.sPath));
    }
    // A provoked request isn't even counted, because the guard is then not called.
    if (!bProvoked && GuardAgainstRunawayRequests(response.load_result()))
        response.set_load_result(Response::LoadResult_Failed);
}

/// True when it has given up all loads.
bool CVRInputContext::GuardAgainstRunawayRequests(int nResult) {
    // The first report comes at request 40, as 20 is still let through, then at 60, 80 and 100.
    // Request 100 is also the first to abort.
    if (++m_unRequestCount <= k_unRequestsBetweenReports ||
        m_unRequestCount % k_unRequestsBetweenReports != 0)
        return false;
    // Copied, so that the block is locked for this line alone and not during the logging.
    const InputConnectionState_t connection = *m_connection.Lock();
    LogInfo("Excessive binding loads from %s: crc=%u lc=%u Reload=F res=%d\n",
            m_pClient->GetName().c_str(), connection.unBindingsChecksum, connection.unChangeCounter,
            nResult);
    for (const auto& [sType, state] : m_bindings) {
        LogInfo("===== %s: state=%d, %s empty, uri=%s\n", sType.c_str(), state.eState,
                state.binding.sText.empty() ? "" : "NOT", state.binding.sUrl.c_str());
    }
    if (m_unRequestCount % k_unRequestsBetweenAborts != 0)
        return false;

    LogWithLevel(LogLevel_Error, "Too many binding loads. Aborting and failing request.");
    // Failed states also stop StartLoad from trying the same URLs again, and anyone in
    // WaitForLoads is woken.
    for (auto& [sType, state] : m_bindings)
        SetLoadState(state, BindingLoadState_Failed);
    return true;
}

void CVRInputContext::SetLoadState(ControllerBindingState_t& state, EBindingLoadState eState) {
    // Ends on every change, even from loaded to loaded, so each start is matched by one stop. The
    // URL is kept apart from the binding's own, which may have been replaced by now.
    if (!state.sPlayedUrl.empty())
        m_server.GetTasks().StopPlaytime(std::exchange(state.sPlayedUrl, {}));
    if (eState == BindingLoadState_Loaded && IsCraftyardUrl(state.binding.sUrl)) {
        state.sPlayedUrl = state.binding.sUrl;
        m_server.GetTasks().StartPlaytime(state.sPlayedUrl);
    }
    // The exchange yields the state before the change. Any way out of loading, including failure
    // and removal, must wake the waiters.
    if (std::exchange(state.eState, eState) == BindingLoadState_Loading)
        m_loadEnded.notify_all();
}

void CVRInputContext::RemoveAllBindings() {
    // Clearing the map alone would leave playtimes running and waiters asleep until their time is
    // up.
    for (auto& [sType, state] : m_bindings)
        SetLoadState(state, BindingLoadState_None);
    m_bindings.clear();
}

// Chains the texts in the order of the controller types, skipping empty ones; without any text it
// is 0. Type names don't enter into it, so the same text under another type can give the same
// number, but the change counter still moves with each Publish.
uint32_t CVRInputContext::GetBindingsChecksum() const {
    uint32_t unChecksum = 0;
    for (const auto& [sType, state] : m_bindings) {
        if (const std::string_view svText = state.GetText(); !svText.empty())
            unChecksum = ComputeCRC32(unChecksum, svText.data(), svText.size());
    }
    return unChecksum;
}
