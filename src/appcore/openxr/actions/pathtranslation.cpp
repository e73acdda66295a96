/*
 * Rewrites OpenXR binding paths as the input system's by means of constant tables. SplitUserPath
 * finds the user path at the start of a binding and its counterpart, TranslateOpenXRInputPath
 * rewrites the component that is left by the first fitting rule, and TranslateBindingPath joins
 * the two results. The role table also yields the role paths and controller type names of
 * trackers. The functions share no state that changes, so they can be called in any order.
 */
#include "appcore/openxr/actions/pathtranslation.h"

#include "vrcore/log.h"
#include "vrcore/strings.h"

#include <algorithm>

namespace {

// The name is the tail of the OpenXR role path and, except for handheld_object, of both controller
// types, so a change to it reaches all three.
constexpr TrackerRoleEntry_t k_trackerRoles[] = {
    {"handheld_object", "/user/hand/primary"},
    {"left_foot", "/user/foot/left"},
    {"right_foot", "/user/foot/right"},
    {"left_shoulder", "/user/shoulder/left"},
    {"right_shoulder", "/user/shoulder/right"},
    {"left_elbow", "/user/elbow/left"},
    {"right_elbow", "/user/elbow/right"},
    {"left_knee", "/user/knee/left"},
    {"right_knee", "/user/knee/right"},
    {"left_wrist", "/user/wrist/left"},
    {"right_wrist", "/user/wrist/right"},
    {"left_ankle", "/user/ankle/left"},
    {"right_ankle", "/user/ankle/right"},
    {"waist", "/user/waist"},
    {"chest", "/user/chest"},
    {"camera", "/user/camera"},
    {"keyboard", "/user/keyboard"},
};

constexpr std::string_view k_plainUserPaths[] = {"/user/hand/left", "/user/hand/right",
                                                 "/user/head", "/user/gamepad"};

/// Replaces the start of a component's path. The first rule that fits is the only one applied.
struct Rule_t {
    std::string_view svControllerTypes; ///< Each between blanks; empty for any.
    std::string_view svFrom, svTo;
    std::string_view svUserPath = {}; ///< Empty for any.
};

// Order matters, as the search ends at the first fit: rules for certain controllers or for the
// right hand must stand before the general rule for the same component. A result is not translated
// again: /input/squeeze/value becomes /input/grip/value and stays so, although a later rule turns
// /input/grip into a pose.
constexpr Rule_t k_rules[] = {
    {"", "/input/squeeze", "/input/grip"},
    {" oculus_touch ", "/input/aim", "/pose/openxr_aim"},
    {"", "/input/aim", "/pose/tip"},
    {" oculus_touch holographic_controller hpmotioncontroller ", "/input/grip",
     "/pose/openxr_grip"},
    {" vive_tracker ", "/input/grip", "/pose/raw"},
    {"", "/input/grip", "/pose/grip"},
    {" vive_controller ", "/input/palm_ext", "/pose/openxr_handmodel_r", "/user/hand/right"},
    {" vive_controller ", "/input/pinch_ext/pose", "/pose/openxr_pinch_r", "/user/hand/right"},
    {" vive_controller ", "/input/poke_ext/pose", "/pose/openxr_poke_r", "/user/hand/right"},
    {"", "/input/palm_ext", "/pose/openxr_handmodel"},
    {"", "/input/pinch_ext/pose", "/pose/openxr_pinch"},
    {"", "/input/poke_ext/pose", "/pose/openxr_poke"},
    {" gamepad ", "/input/menu", "/input/guide"},
    {" gamepad ", "/input/view", "/input/back"},
    {" vive_controller holographic_controller vive_tracker ", "/input/menu",
     "/input/application_menu"},
    {" oculus_touch holographic_controller vive_cosmos_controller vive_focus3_controller "
     "hpmotioncontroller ",
     "/input/thumbstick", "/input/joystick"},
    {" ext_eye_gaze_interaction ", "/input/gaze_ext", "/eyetracking"},
    {" vive_wrist_tracker ", "/input/entity_htc", "/pose/raw"},
    {" vive_wrist_tracker ", "/input/a", "/input/x"},
};

/// Whether the path is that one, or lies below it.
bool IsAtOrBelow(std::string_view svPath, std::string_view svParent) {
    // The slash keeps /input/a from taking in /input/aim. The index is in range, since a path that
    // starts with the parent and differs in size must be longer.
    return svPath.starts_with(svParent) &&
           (svPath.size() == svParent.size() || svPath[svParent.size()] == '/');
}

std::string TranslateOpenXRInputPath(std::string_view svControllerType,
                                     std::string_view svComponent, std::string_view svUserPath) {
    // The blanks make the search match whole names in a rule's list. An empty type gives two
    // blanks, which no list contains, so only the rules for any type can fit it.
    const std::string sListed = " " + std::string(svControllerType) + " ";
    for (const Rule_t& rule : k_rules) {
        if (IsAtOrBelow(svComponent, rule.svFrom) &&
            (rule.svControllerTypes.empty() ||
             rule.svControllerTypes.find(sListed) != sListed.npos) &&
            (rule.svUserPath.empty() || rule.svUserPath == svUserPath)) {
            const std::string_view svRest = svComponent.substr(rule.svFrom.size());
            // A trailing /pose is dropped because the new name already stands for the pose:
            // /input/aim/pose can become /pose/tip, while /input/thumbstick/x keeps its ending as
            // /input/joystick/x.
            return std::string(rule.svTo).append(svRest == "/pose" ? "" : svRest);
        }
    }
    return std::string(svComponent);
}

/// The user path that the binding starts with, and the input system's name for it.
std::pair<std::string, std::string_view> SplitUserPath(std::string_view svPath) {
    for (const std::string_view svUserPath : k_plainUserPaths) {
        if (IsAtOrBelow(svPath, svUserPath))
            return {std::string(svUserPath), svUserPath};
    }
    // The role path is a temporary, so the first half is returned as a string that owns its text.
    // The second half is a view of a constant and stays valid.
    if (const TrackerRoleEntry_t* pRole = FindTrackerRole(svPath))
        return {pRole->GetRolePath(), pRole->svUserPath};
    for (const auto& [svFrom, svTo] : {std::pair(k_svEyesPath, "/user/head"),
                                       {"/user/wrist_htc/left", "/user/wrist/left"},
                                       {"/user/wrist_htc/right", "/user/wrist/right"}}) {
        if (IsAtOrBelow(svPath, svFrom))
            return {std::string(svFrom), svTo};
    }
    return {};
}

} // namespace

std::string TrackerRoleEntry_t::GetRolePath() const {
    return std::string("/user/vive_tracker_htcx/role/").append(svName);
}

std::string TrackerRoleEntry_t::GetDeviceControllerType() const {
    return std::string("vive_tracker_").append(IsHandheld() ? "handheld" : svName);
}

std::string TrackerRoleEntry_t::GetBindingControllerType() const {
    // The handheld role is "handed" here but "handheld" in the device's type; for a role such as
    // waist both functions give vive_tracker_waist.
    return std::string("vive_tracker_").append(IsHandheld() ? "handed" : svName);
}

std::span<const TrackerRoleEntry_t> GetTrackerRoles() {
    return k_trackerRoles;
}

const TrackerRoleEntry_t* FindTrackerRole(std::string_view svPath) {
    const auto iRole = std::ranges::find_if(k_trackerRoles, [&](const TrackerRoleEntry_t& role) {
        return IsAtOrBelow(svPath, role.GetRolePath());
    });
    return iRole != std::end(k_trackerRoles) ? &*iRole : nullptr;
}

bool IsTopLevelUserPath(std::string_view svPath) {
    // An empty path is ruled out first, because SplitUserPath returns an empty string when nothing
    // fits, and that would compare equal to it.
    return svPath == "/user" || StringHasPrefix(svPath, k_svTrackerDevicePrefix) ||
           (!svPath.empty() && SplitUserPath(svPath).first == svPath);
}

std::string TranslateBindingPath(std::string_view svControllerType, std::string_view svPath) {
    const auto [sUserPath, svTranslated] = SplitUserPath(svPath);
    if (sUserPath.empty())
        return "";
    // For vive_wrist_tracker, /user/wrist_htc/left/input/entity_htc/pose splits after "left" and
    // gives /user/wrist/left followed by /pose/raw. Rules for one hand are compared with the
    // OpenXR user path, not with the translated one.
    return std::string(svTranslated) +
           TranslateOpenXRInputPath(svControllerType, svPath.substr(sUserPath.size()), sUserPath);
}
