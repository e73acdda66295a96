/*
 * Connects a session's action sets to the input system and keeps the session's interaction
 * profiles current. Attaching succeeds once: it stores the sets, then sends the action manifest
 * and the bindings suggested so far. A sync checks the requested sets against the attached ones,
 * ranks their priorities, updates the input system if the session is focused, and refreshes
 * m_profiles, from which the profile query is answered. Sync takes m_syncMutex, then m_stateMutex,
 * and the helpers it calls take m_mutex last and for a short time, so code that holds m_mutex must
 * not call back into them.
 */
#include "appcore/openxr/actions/sessioninput.h"

#include "appcore/openxr/actions/bindingfiles.h"
#include "appcore/openxr/actions/instanceinput.h"
#include "appcore/openxr/backends/compositor.h"
#include "appcore/openxr/core/arguments.h"
#include "appcore/openxr/core/entrypoints.h"
#include "appcore/openxr/instance/deviceproperties.h"
#include "appcore/openxr/session/session.h"
#include "tandril/internal/inputinternal.h"
#include "tandril/propertyaccessor.h"
#include "vrcommon/paths/lazypathhandle.h"
#include "vrcore/json.h"

#include <utility>

using namespace vr;

namespace {

// The input system's names, not OpenXR's. They serve both as the paths whose profiles a sync asks
// for and as the ones that a profile query accepts after translation.
constinit CLazyPathHandle g_userPaths[] = {
    CLazyPathHandle("/user/head"), CLazyPathHandle("/user/hand/left"),
    CLazyPathHandle("/user/hand/right"), CLazyPathHandle("/user/gamepad")};

void SendInputConfig(std::span<CQxrActionSet* const> sets, const CQxrInstanceInput& input) {
    Json::Value manifest = BuildActionManifest(sets);
    std::vector<Json::Value> files = ComputeAllBindingFiles(input.GetSuggestions());
    // Comes before the files and the manifest are turned into text, so that whatever it changes in
    // them is sent. The controller type is left empty for a headset without eye tracking.
    ApplyEyeGazeBindings(
        files, manifest,
        GetHeadsetBool(Prop_SupportsEyeTracking_Bool)
            ? GetTrackedDeviceStringProperty(k_unTrackedDeviceIndex_Hmd, Prop_ControllerType_String)
            : "");

    const bool bDebug = IsInputBindingDebugged();
    std::vector<std::string> texts;
    for (const Json::Value& file : files) {
        texts.push_back(Json_ToStyledString(file));
        if (bDebug)
            LogInfo("Suggested binding for [%s] [%s]:\n%s\n",
                    file["interaction_profile"].asCString(), file["controller_type"].asCString(),
                    texts.back().c_str());
    }
    const std::string sManifest = Json_ToStyledString(manifest);
    if (bDebug)
        LogInfo("Generated action manifest: %s\n", sManifest.c_str());
    vr_internal::VRInputInternal()->SetXrInputConfig(sManifest, texts);
}

uint32_t GetPriority(const CQxrActionSet& set, const XrActiveActionSetPrioritiesEXT* pOverrides) {
    // Without overrides the loop does not run and the set's own priority counts. If a set is
    // listed twice, the first entry wins.
    for (uint32_t unIndex = 0; pOverrides && pOverrides->actionSetPriorities &&
                               unIndex < pOverrides->actionSetPriorityCount;
         ++unIndex) {
        if (pOverrides->actionSetPriorities[unIndex].actionSet == set.GetHandle())
            return pOverrides->actionSetPriorities[unIndex].priorityOverride;
    }
    return set.GetPriority();
}

/// OpenXR's priorities have the whole 32 bits, and the input system's do not: it gets their ranks.
void RankPriorities(std::span<ActiveActionSet_t> sets) {
    // The priority travels in a signed field, so it is cast back for the comparison; otherwise
    // 0xFFFFFFFF would be -1 and sort below 0.
    std::ranges::sort(sets, {},
                      [](const ActiveActionSet_t& set) { return uint32_t(set.nPriority); });
    int32_t nRank = 0, nPrevious = 0;
    for (ActiveActionSet_t& set : sets) {
        // Ranks start at 1 and rise only where the priority changes, so equal priorities share a
        // rank: 0, 5, 5, 0xFFFFFFFF become 1, 2, 2, 3. The test for rank 0 is needed because a
        // first priority of 0 equals the initial nPrevious.
        nRank += nRank == 0 || set.nPriority != nPrevious;
        nPrevious = std::exchange(set.nPriority, nRank);
    }
}

void ReadBattery(XrPath ulUserPath, XrBatteryStateDisplayEXT& battery) {
    const auto ulDevice =
        CPathAccessor(vr_internal::VRPaths()).Get<uint64_t>(k_ulRootPathContainer, ulUserPath);
    const CPropertyAccessor properties(vr_internal::VRProperties());
    // A device that reports no battery leaves with these values: a full level, but without the
    // valid bit.
    battery.stateFlags = 0;
    battery.batteryLevel = 1;
    if (!properties.Get<bool>(ulDevice, Prop_DeviceProvidesBatteryStatus_Bool))
        return;
    battery.stateFlags = XR_BATTERY_STATE_DISPLAY_VALID_BIT_EXT;
    if (properties.Get<bool>(ulDevice, Prop_DeviceIsCharging_Bool))
        battery.stateFlags |=
            XR_BATTERY_STATE_DISPLAY_CHARGING_BIT_EXT | XR_BATTERY_STATE_DISPLAY_PLUGGED_IN_BIT_EXT;
    battery.batteryLevel = properties.Get<float>(ulDevice, Prop_DeviceBatteryPercentage_Float);
}

} // namespace

XrResult CQxrSessionInput::Attach(std::vector<CQxrActionSet*> sets) {
    // The check and the store share one lock, so of two threads that attach at once only one gets
    // through. The lock ends with the if statement, and the slower work below runs without it. The
    // sets are copied because they are still needed there.
    if (const std::lock_guard lock(m_mutex); m_attachedSets.empty())
        m_attachedSets = sets;
    else
        return XR_ERROR_ACTIONSETS_ALREADY_ATTACHED;
    std::ranges::for_each(sets, &CQxrActionSet::MarkAttached);
    SendInputConfig(sets, m_session.GetInstance().GetInput());
    return XR_SUCCESS;
}

bool CQxrSessionInput::HasAttachedSets() const {
    const std::lock_guard lock(m_mutex);
    return !m_attachedSets.empty();
}

bool CQxrSessionInput::IsActionSetAttached(const CQxrActionSet& set) const {
    const std::lock_guard lock(m_mutex);
    return std::ranges::count(m_attachedSets, &set) != 0;
}

XrResult CQxrSessionInput::RefuseSubactionPath(XrPath ulPath) const {
    // A path without text is no path at all; one with text is real but does not belong to the
    // action or action set asked about.
    return m_session.GetInstance().GetInput().GetText(ulPath).empty() ? XR_ERROR_PATH_INVALID
                                                                      : XR_ERROR_PATH_UNSUPPORTED;
}

XrResult CQxrSessionInput::CheckSubactionPath(const CQxrAction& action, XrPath& ulPath) const {
    // Overwrites the caller's path even when the check then fails. The null path passes, as it
    // means no restriction.
    ulPath = m_session.GetInstance().GetInput().TranslateSubactionPath(ulPath);
    return ulPath == XR_NULL_PATH || action.HasSubactionPath(ulPath) ? XR_SUCCESS
                                                                     : RefuseSubactionPath(ulPath);
}

XrResult CQxrSessionInput::ListActiveSets(const XrActionsSyncInfo& info,
                                          std::vector<ActiveActionSet_t>& active) const {
    const auto* pOverrides = FindInChain<XrActiveActionSetPrioritiesEXT>(info.next);
    for (const XrActiveActionSet& requested :
         std::span(info.activeActionSets, info.countActiveActionSets)) {
        QXR_REQUIRE(CQxrActionSet, set, requested.actionSet);
        if (!IsActionSetAttached(set))
            return XR_ERROR_ACTIONSET_NOT_ATTACHED;
        const XrPath ulDevice =
            m_session.GetInstance().GetInput().TranslateSubactionPath(requested.subactionPath);
        if (ulDevice != XR_NULL_PATH && !set.HasSubactionPath(ulDevice))
            return RefuseSubactionPath(ulDevice);
        // The cast to a signed priority keeps all 32 bits, and RankPriorities undoes it before
        // comparing.
        active.push_back({.ulActionSet = set.GetName().ulInputHandle,
                          .ulRestrictToDevice = ulDevice,
                          .nPriority = int32_t(GetPriority(set, pOverrides))});
    }
    RankPriorities(active);
    return XR_SUCCESS;
}

XrResult CQxrSessionInput::Sync(const XrActionsSyncInfo& info) {
    const std::lock_guard syncLock(m_syncMutex);
    std::vector<ActiveActionSet_t>& active = m_activeSets;
    active.clear();
    // A refused request returns here, before the sync count or the input system is touched, so the
    // results of the last sync stand. Entries already added are cleared by the next call.
    QXR_TRY(ListActiveSets(info, active));
    m_session.GetCompositor().UpdateSessionState();

    const std::lock_guard lock(m_stateMutex);
    // Counted before the focus check, so that states cached earlier are out of date even when the
    // session turns out not to be focused.
    ++m_ulSyncs;
    if (m_session.GetState() != XR_SESSION_STATE_FOCUSED)
        return XR_SESSION_NOT_FOCUSED;
    const EVRInputError eError = vr_internal::VRInput()->UpdateActionState(
        active.data(), sizeof(ActiveActionSet_t), active.size());
    m_bSynced = true;
    UpdateInteractionProfiles();

    CQxrInstance& instance = m_session.GetInstance();
    // The exchange comes first and clears the flag whether or not the extension is enabled. An
    // unfocused sync returns before this point and leaves the flag set for a later one. As it
    // starts out true, the first focused sync counts as a change.
    if (m_bDevicesChanged.exchange(false) &&
        instance.IsEnabled(EExtension::EXT_interaction_render_model))
        instance.GetEvents().QueueEvent(XrEventDataInteractionRenderModelsChangedEXT{},
                                        m_session.GetHandle());
    // A sync with no action sets is allowed, so the input system's complaint about it is turned
    // into success.
    return eError == VRInputError_NoActiveActionSet ? XR_SUCCESS : ToXrResult(eError);
}

void CQxrSessionInput::SetInteractionProfile(XrPath ulUserPath, const std::string& sProfile) {
    const std::lock_guard lock(m_mutex);
    const auto [iProfile, bNew] = m_profiles.try_emplace(ulUserPath, sProfile);
    // A user path that has no entry yet counts as a change, even if its profile is empty; after
    // that, an event is queued only when the text differs.
    if (!bNew && iProfile->second == sProfile)
        return;
    iProfile->second = sProfile;
    m_session.GetInstance().GetEvents().QueueEvent(
        XrEventDataInteractionProfileChanged{.session = m_session.GetHandle()},
        m_session.GetHandle());
}

void CQxrSessionInput::UpdateInteractionProfiles() {
    CQxrInstanceInput& input = m_session.GetInstance().GetInput();
    // The profiles' texts are longer than a string keeps without allocating, so they are asked
    // for only once the bindings may have changed.
    const uint32_t unGeneration = vr_internal::VRInputInternal()->GetBindingGeneration();
    for (const CLazyPathHandle& userPath : g_userPaths) {
        // The stored generation is unset at first, so the first update asks about each user path.
        // It does not change within the loop, so later updates either leave at once or go through
        // all the paths.
        if (m_unBindingGeneration == unGeneration)
            break;
        const std::string sProfile =
            vr_internal::VRInputInternal()->GetCurrentInteractionProfile(userPath.Get());
        SetInteractionProfile(userPath.Get(),
                              input.IsProfileWithSuggestedBindings(sProfile) ? sProfile : "");
    }
    // Stores the number read before the loop, so that bindings changed in the meantime are noticed
    // at the next sync.
    m_unBindingGeneration = unGeneration;
    if (!input.GetTrackers() || !input.IsProfileWithSuggestedBindings(k_pchTrackerProfile))
        return;
    for (TrackedDeviceIndex_t unDevice = 0; unDevice < k_unMaxTrackedDeviceCount; ++unDevice)
        input.GetTrackers()->OnDeviceConnected(unDevice);
    // Runs at each update, whatever the generation, but SetInteractionProfile queues nothing for a
    // role that already has this profile.
    for (const TrackerRoleEntry_t& role : GetTrackerRoles())
        SetInteractionProfile(input.GetPath(role.svUserPath), k_pchTrackerProfile);
}

XrPath CQxrSessionInput::GetCurrentInteractionProfile(XrPath ulUserPath) const {
    const std::lock_guard lock(m_mutex);
    const auto iProfile = m_profiles.find(ulUserPath);
    return iProfile != m_profiles.end()
               ? m_session.GetInstance().GetInput().GetPath(iProfile->second)
               : XR_NULL_PATH;
}

XrResult qxr_xrAttachSessionActionSets(XrSession hSession,
                                       const XrSessionActionSetsAttachInfo* pInfo) {
    QXR_REQUIRE(CQxrSession, session, hSession);
    if (session.GetInput().HasAttachedSets())
        return XR_ERROR_ACTIONSETS_ALREADY_ATTACHED;
    // Checked after the test for attached sets, so a second attach reports that error even when
    // its arguments are bad too. Attach tests again under its lock, since another thread may get
    // in between.
    QXR_VALIDATE(IsValidStructure(pInfo) && pInfo->countActionSets != 0 && pInfo->actionSets);
    std::vector<CQxrActionSet*> sets;
    for (const XrActionSet hSet : std::span(pInfo->actionSets, pInfo->countActionSets)) {
        QXR_REQUIRE(CQxrActionSet, set, hSet);
        // A set listed twice is kept once, so its actions are not put into the manifest twice.
        if (std::ranges::count(sets, &set) == 0)
            sets.push_back(&set);
    }
    return session.GetInput().Attach(std::move(sets));
}

XrResult qxr_xrSyncActions(XrSession hSession, const XrActionsSyncInfo* pInfo) {
    QXR_REQUIRE(CQxrSession, session, hSession);
    QXR_VALIDATE(IsValidStructure(pInfo) &&
                 (pInfo->countActiveActionSets == 0 || pInfo->activeActionSets));
    return session.GetInput().Sync(*pInfo);
}

XrResult qxr_xrGetCurrentInteractionProfile(XrSession hSession, XrPath ulTopLevelPath,
                                            XrInteractionProfileState* pState) {
    QXR_REQUIRE(CQxrSession, session, hSession);
    QXR_VALIDATE(IsValidStructure(pState));
    CQxrInstanceInput& input = session.GetInstance().GetInput();
    const std::string sPath = input.GetText(ulTopLevelPath);
    if (sPath.empty())
        return XR_ERROR_PATH_INVALID;
    // Role paths get a fixed answer and must be handled before the list of user paths below, which
    // contains no tracker paths.
    if (input.GetTrackers() && FindTrackerRole(sPath)) {
        pState->interactionProfile = input.GetPath(k_pchTrackerProfile);
        return XR_SUCCESS;
    }
    const XrPath ulUserPath = input.TranslateSubactionPath(ulTopLevelPath);
    if (std::ranges::count(g_userPaths, ulUserPath, &CLazyPathHandle::Get) == 0)
        return XR_ERROR_PATH_UNSUPPORTED;
    if (!session.GetInput().HasAttachedSets())
        return XR_ERROR_ACTIONSET_NOT_ATTACHED;

    pState->interactionProfile = session.GetInput().GetCurrentInteractionProfile(ulUserPath);
    // The battery structure is optional: it is filled in only if the application chained one and
    // enabled the extension.
    auto* pBattery = FindInChain<XrBatteryStateDisplayEXT>(pState->next);
    if (pBattery &&
        session.GetInstance().IsEnabled(EExtension::EXT_interaction_profile_battery_state_display))
        ReadBattery(ulUserPath, *pBattery);
    return XR_SUCCESS;
}
