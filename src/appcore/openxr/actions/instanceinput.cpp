/*
 * Keeps the suggested bindings by profile and maps the user paths that extensions add to those of
 * the input system. Init fills the map and creates the trackers without taking the mutex, which
 * guards the suggestions alone, so it has to finish before other threads use the object.
 */
#include "appcore/openxr/actions/instanceinput.h"

#include "appcore/openxr/core/arguments.h"
#include "appcore/openxr/instance/instance.h"
#include "tandril/settings.h"
#include "vrcommon/context/interfacecontext.h"

using enum EExtension;

void CQxrInstanceInput::Init() {
    if (m_instance.IsEnabled(EXT_eye_gaze_interaction))
        m_userPaths[GetPath(k_svEyesPath)] = GetPath("/user/head");
    if (m_instance.IsEnabled(HTC_vive_wrist_tracker_interaction)) {
        for (const char* pchWrist : {"/user/wrist_htc/left", "/user/wrist_htc/right"})
            m_userPaths[GetPath(pchWrist)] = GetPath(TranslateBindingPath("", pchWrist));
    }
    if (m_instance.IsEnabled(HTCX_vive_tracker_interaction)) {
        m_trackers.emplace(m_instance);
        for (const TrackerRoleEntry_t& role : GetTrackerRoles())
            m_userPaths[GetPath(role.GetRolePath())] = GetPath(role.svUserPath);
    }
}

std::string CQxrInstanceInput::GetText(XrPath ulPath) const {
    std::string sPath;
    return m_instance.PathToString(ulPath, sPath) == XR_SUCCESS ? sPath : "";
}

XrPath CQxrInstanceInput::GetPath(std::string_view svPath) const {
    XrPath ulPath;
    m_instance.StringToPath(svPath, ulPath);
    return ulPath;
}

bool CQxrInstanceInput::IsUserPathEnabled(std::string_view svPath) const {
    // Either tracker extension is enough for a path with a role. m_trackers is set in Init, so
    // before that the tracker extension counts as absent here.
    if (FindTrackerRole(svPath) && !m_trackers &&
        !m_instance.IsEnabled(HTC_vive_wrist_tracker_interaction))
        return QXR_ERROR(
            false,
            "Attempted to get Vive Tracker path, but Vive Tracker extension was not enabled!");
    if (svPath == k_svEyesPath && !m_instance.IsEnabled(EXT_eye_gaze_interaction))
        return QXR_ERROR(false,
                         "Attempted to get Eye Gaze path, but Eye gaze extension was not enabled!");
    return true;
}

XrPath CQxrInstanceInput::TranslateSubactionPath(XrPath ulPath) const {
    const auto iUserPath = m_userPaths.find(ulPath);
    return iUserPath != m_userPaths.end() ? iUserPath->second : ulPath;
}

void CQxrInstanceInput::RecordSuggestedBindings(Suggestion_t suggestion) {
    // The key is copied first because the suggestion that holds it is moved from below.
    const std::string sProfile = suggestion.profile.sPath;
    const std::lock_guard lock(m_mutex);
    m_suggestions.insert_or_assign(sProfile, std::move(suggestion));
}

bool CQxrInstanceInput::IsProfileWithSuggestedBindings(const std::string& sProfile) const {
    const std::lock_guard lock(m_mutex);
    return m_suggestions.contains(sProfile);
}

std::vector<Suggestion_t> CQxrInstanceInput::GetSuggestions() const {
    const std::lock_guard lock(m_mutex);
    // The view refers to the guarded map, so the copies are made while the lock is held. They come
    // out sorted by profile path, and later suggestions do not change them.
    const auto suggestions = std::views::values(m_suggestions);
    return {suggestions.begin(), suggestions.end()};
}

bool IsInputBindingDebugged() {
    return vr_internal::VRSettings()->GetBool("lumetra", "debugInputBinding");
}
