/*
 * Holds a table of the known devices and expands a row into the set of paths that an application
 * may bind, each with the action types it accepts. FindInteractionProfile picks the row by name
 * and extension, joins each user path with each component through AddComponent, and adds the poses
 * that extensions bring. What comes out depends on the instance's enabled extensions, and each
 * call builds it anew.
 */
#include "appcore/openxr/actions/interactionprofiles.h"

#include "appcore/openxr/actions/pathtranslation.h"
#include "appcore/openxr/instance/instance.h"

#include <algorithm>
#include <iterator>
#include <sstream>

using enum EExtension;

namespace {

constexpr std::string_view k_svProfilePrefix = "/interaction_profiles/";
constexpr char k_pchHands[] = "/user/hand/left /user/hand/right";
// A marker that ListUserPaths recognizes by its address and not by its text. A group has to name
// this very constant; a literal with the same letters would be split as an ordinary user path.
constexpr char k_pchTrackerRoles[] = "roles";

/// Lists are separated by blanks. A component's name tells its type, and whether it is an output.
struct Components_t {
    const char* pchUserPaths;
    const char* pchComponents;
};

// Groups that a row leaves out hold null pointers, which SplitWords turns into empty lists, so a
// row may fill fewer than three. Several names in pchNames are aliases for one device.
struct Profile_t {
    const char* pchNames;
    const char* pchControllerType; ///< Empty where the input system knows no such device.
    EExtension eExtension;
    Components_t groups[3];
};

// Controls found on one hand only stand in a group of their own, as x and y on the left
// oculus/touch_controller, and the shared ones in a group for both hands. Other code compares some
// controller types as text, vive_wrist_tracker for one, so renaming one here means changing it
// there as well.
constexpr Profile_t k_profiles[] = {
    {"khr/simple_controller",
     "khr_simple_controller",
     None,
     {{k_pchHands, "select/click menu/click grip/pose aim/pose haptic"}}},
    {"khr/generic_controller",
     "khr_generic_controller",
     KHR_generic_controller,
     {{k_pchHands, "primary/click secondary/click thumbstick/click squeeze/value trigger/value "
                   "thumbstick/x thumbstick/y thumbstick grip/pose aim/pose haptic"}}},
    {"google/daydream_controller",
     "",
     None,
     {{k_pchHands, "select/click trackpad/click trackpad/touch trackpad/x trackpad/y trackpad "
                   "grip/pose aim/pose"}}},
    {"htc/vive_pro",
     "vive_pro",
     None,
     {{"/user/head", "system/click volume_up/click volume_down/click mute_mic/click"}}},
    {"htc/vive_controller",
     "vive_controller",
     None,
     {{k_pchHands,
       "system/click squeeze/click menu/click trigger/click trackpad/click trackpad/touch "
       "trigger/value trackpad/x trackpad/y trackpad grip/pose aim/pose haptic"}}},
    {"microsoft/motion_controller",
     "holographic_controller",
     None,
     {{k_pchHands, "menu/click squeeze/click thumbstick/click trackpad/click trackpad/touch "
                   "trigger/value thumbstick/x thumbstick/y trackpad/x trackpad/y thumbstick "
                   "trackpad grip/pose aim/pose haptic"}}},
    {"microsoft/xbox_controller",
     "gamepad",
     None,
     {{"/user/gamepad",
       "menu/click view/click a/click b/click x/click y/click dpad_down/click dpad_right/click "
       "dpad_up/click dpad_left/click shoulder_left/click shoulder_right/click "
       "thumbstick_left/click thumbstick_right/click trigger_left/value trigger_right/value "
       "thumbstick_left/x thumbstick_left/y thumbstick_right/x thumbstick_right/y thumbstick_left "
       "thumbstick_right haptic_left haptic_right haptic_left_trigger haptic_right_trigger"}}},
    {"oculus/go_controller",
     "",
     None,
     {{k_pchHands, "system/click trigger/click back/click trackpad/click trackpad/touch trackpad/x "
                   "trackpad/y trackpad grip/pose aim/pose"}}},
    {"oculus/touch_controller",
     "oculus_touch",
     None,
     {{"/user/hand/left", "x/click x/touch y/click y/touch menu/click"},
      {"/user/hand/right", "a/click a/touch b/click b/touch system/click"},
      {k_pchHands,
       "trigger/touch thumbstick/click thumbstick/touch thumbrest/touch squeeze/value "
       "trigger/value thumbstick/x thumbstick/y thumbstick grip/pose aim/pose haptic"}}},
    {"kestrum/onyxa_controller",
     "grippet",
     None,
     {{k_pchHands, "system/click system/touch a/click a/touch b/click b/touch trigger/click "
                   "trigger/touch thumbstick/click thumbstick/touch trackpad/touch squeeze/value "
                   "squeeze/force trigger/value thumbstick/x thumbstick/y trackpad/x trackpad/y "
                   "trackpad/force thumbstick trackpad grip/pose aim/pose haptic"}}},
    {"hp/mixed_reality_controller",
     "hpmotioncontroller",
     EXT_hp_mixed_reality_controller,
     {{"/user/hand/left", "x/click y/click"},
      {"/user/hand/right", "a/click b/click"},
      {k_pchHands, "menu/click thumbstick/click squeeze/value trigger/value thumbstick/x "
                   "thumbstick/y thumbstick grip/pose aim/pose haptic"}}},
    {"htc/vive_cosmos_controller",
     "vive_cosmos_controller",
     HTC_vive_cosmos_controller_interaction,
     {{"/user/hand/left", "x/click y/click menu/click"},
      {"/user/hand/right", "a/click b/click system/click"},
      {k_pchHands,
       "squeeze/click shoulder/click trigger/click thumbstick/click thumbstick/touch trigger/value "
       "thumbstick/x thumbstick/y thumbstick grip/pose aim/pose haptic"}}},
    {"htc/vive_focus3_controller",
     "vive_focus3_controller",
     HTC_vive_focus3_controller_interaction,
     {{"/user/hand/left", "x/click y/click menu/click"},
      {"/user/hand/right", "a/click b/click system/click"},
      {k_pchHands, "squeeze/click squeeze/touch trigger/click trigger/touch thumbstick/click "
                   "thumbstick/touch thumbrest/touch squeeze/value trigger/value thumbstick/x "
                   "thumbstick/y thumbstick grip/pose aim/pose haptic"}}},
    {"ext/hand_interaction_ext",
     "hand_interaction_ext",
     EXT_hand_interaction,
     {{k_pchHands, "pinch_ext/ready_ext aim_activate_ext/ready_ext grasp_ext/ready_ext "
                   "pinch_ext/value aim_activate_ext/value grasp_ext/value grip/pose aim/pose"}}},
    {"htc/vive_wrist_tracker",
     "vive_wrist_tracker",
     HTC_vive_wrist_tracker_interaction,
     {{"/user/wrist_htc/left", "menu/click x/click entity_htc/pose"},
      {"/user/wrist_htc/right", "system/click a/click entity_htc/pose"}}},
    {"htc/vive_tracker_htcx",
     "vive_tracker",
     HTCX_vive_tracker_interaction,
     {{k_pchTrackerRoles, "system/click menu/click trigger/click squeeze/click trackpad/click "
                          "trackpad/touch trigger/value trackpad/x trackpad/y grip/pose haptic"}}},
    {"ext/eye_gaze_interaction",
     "ext_eye_gaze_interaction",
     EXT_eye_gaze_interaction,
     {{"/user/eyes_ext", "gaze_ext/pose"}}},
    {"kestrum/veyra_controller kestrum/veyra_controller_kestrum",
     "veyra_controller",
     KESTRUM_veyra_controller_interaction,
     {{"/user/hand/right",
       "a/touch a/click b/touch b/click x/touch x/click y/touch y/click menu/touch menu/click"},
      {"/user/hand/left",
       "dpad_up/touch dpad_up/click dpad_left/touch dpad_left/click dpad_down/touch "
       "dpad_down/click dpad_right/touch dpad_right/click view/touch view/click"},
      {k_pchHands,
       "system/touch system/click bumper/touch bumper/click squeeze/touch squeeze/click "
       "trigger/touch trigger/click thumbstick/touch thumbstick/click squeeze/value trigger/value "
       "thumbstick/x thumbstick/y thumbstick grip/pose aim/pose haptic"}}},
};

// Splits at any run of white space, so the literals may be broken over lines freely and no word is
// ever empty.
std::vector<std::string> SplitWords(const char* pchList) {
    std::istringstream list(pchList ? pchList : "");
    return {std::istream_iterator<std::string>(list), {}};
}

std::vector<std::string> ListUserPaths(const Components_t& group) {
    // Compares pointers on purpose, to find the marker for tracker roles.
    if (group.pchUserPaths != k_pchTrackerRoles)
        return SplitWords(group.pchUserPaths);
    // A binding without a user path takes its role from its action.
    std::vector<std::string> paths = {""};
    for (const TrackerRoleEntry_t& role : GetTrackerRoles())
        paths.push_back(role.GetRolePath());
    return paths;
}

// The type follows from the name alone. Without a slash, haptic_left is an output and thumbstick a
// vector. With one, the last part decides: thumbstick/x is a float, while x/click is a boolean
// although its button is called x. A new kind of leaf counts as a boolean unless it is added here.
XrActionType GetComponentType(std::string_view svComponent) {
    const size_t unSlash = svComponent.find('/');
    if (unSlash == svComponent.npos)
        return svComponent.starts_with("haptic") ? XR_ACTION_TYPE_VIBRATION_OUTPUT
                                                 : XR_ACTION_TYPE_VECTOR2F_INPUT;
    const std::string_view svLeaf = svComponent.substr(unSlash + 1);
    if (svLeaf == "pose")
        return XR_ACTION_TYPE_POSE_INPUT;
    return svLeaf == "value" || svLeaf == "force" || svLeaf == "x" || svLeaf == "y"
               ? XR_ACTION_TYPE_FLOAT_INPUT
               : XR_ACTION_TYPE_BOOLEAN_INPUT;
}

/// A click, a value or a pose may be bound without naming it.
void AddPath(InteractionProfile_t& profile, const std::string& sPath, XrActionType eType) {
    // Types gather in a set because several components may share a shorter path. With
    // squeeze/click and squeeze/value, the bare squeeze accepts both boolean and float actions.
    // Touch, force, x and y add nothing to the shorter path.
    profile.legalTypes[sPath].insert(eType);
    if (sPath.ends_with("/click") || sPath.ends_with("/value") || sPath.ends_with("/pose"))
        profile.legalTypes[sPath.substr(0, sPath.rfind('/'))].insert(eType);
}

void AddComponent(InteractionProfile_t& profile, const std::string& sUserPath,
                  const std::string& sComponent, bool bDpads) {
    const XrActionType eType = GetComponentType(sComponent);
    // An output goes below /output/ and the rest below /input/, so haptic on the left hand becomes
    // /user/hand/left/output/haptic.
    const std::string sPath = sUserPath +
                              (eType == XR_ACTION_TYPE_VIBRATION_OUTPUT ? "/output/" : "/input/") +
                              sComponent;
    AddPath(profile, sPath, eType);
    if (!bDpads || eType != XR_ACTION_TYPE_VECTOR2F_INPUT)
        return;
    // With the dpad extension, sticks and pads also act as four buttons, giving paths such as
    // .../input/thumbstick/dpad_up. These have no ending that AddPath shortens, so the stick's own
    // path gains no type from them.
    for (const char* pchDirection : {"/dpad_up", "/dpad_down", "/dpad_left", "/dpad_right"})
        AddPath(profile, sPath + pchDirection, XR_ACTION_TYPE_BOOLEAN_INPUT);
    // The comparison is with the full component name, so a center direction exists for a trackpad
    // but not for a thumbstick.
    if (sComponent == "trackpad")
        AddPath(profile, sPath + "/dpad_center", XR_ACTION_TYPE_BOOLEAN_INPUT);
}

void AddExtensionPoses(InteractionProfile_t& profile, const CQxrInstance& instance) {
    for (const std::string& sHand : SplitWords(k_pchHands)) {
        if (instance.IsEnabled(EXT_hand_interaction)) {
            AddPath(profile, sHand + "/input/pinch_ext/pose", XR_ACTION_TYPE_POSE_INPUT);
            AddPath(profile, sHand + "/input/poke_ext/pose", XR_ACTION_TYPE_POSE_INPUT);
        }
        // Keys are sorted, so those that start with the hand's path lie together, beginning at the
        // lower bound. Looking at that one key therefore tells whether the profile has anything
        // for this hand.
        const auto iFirst = profile.legalTypes.lower_bound(sHand);
        if (instance.IsEnabled(EXT_palm_pose) && iFirst != profile.legalTypes.end() &&
            iFirst->first.starts_with(sHand))
            AddPath(profile, sHand + "/input/palm_ext/pose", XR_ACTION_TYPE_POSE_INPUT);
    }
}

/// "vendor/type"; empty for a path of any other form.
std::string_view GetProfileName(std::string_view svPath) {
    // Two of the three slashes belong to the prefix, so exactly one is left in the name:
    // /interaction_profiles/htc/vive_pro gives htc/vive_pro, and a further part gives an empty
    // name. The result is a view into the argument and must not outlive it.
    const bool bWellFormed =
        svPath.starts_with(k_svProfilePrefix) && std::ranges::count(svPath, '/') == 3;
    return bWellFormed ? svPath.substr(k_svProfilePrefix.size()) : "";
}

} // namespace

bool InteractionProfile_t::Accepts(const std::string& sBinding, XrActionType eType) const {
    // Uses find because the method is const and must not add entries; a path that is not in the
    // profile accepts no type.
    const auto iTypes = legalTypes.find(sBinding);
    return iTypes != legalTypes.end() && iTypes->second.contains(eType);
}

std::optional<InteractionProfile_t> FindInteractionProfile(const CQxrInstance& instance,
                                                           const std::string& sPath) {
    // A malformed path has an empty name, which matches no row because SplitWords yields no empty
    // words. An alias is compared as a whole word, so a mere beginning of a name is not enough.
    const auto iRow = std::ranges::find_if(k_profiles, [&](const Profile_t& row) {
        return std::ranges::count(SplitWords(row.pchNames), GetProfileName(sPath)) != 0;
    });
    // A known device whose extension is not enabled gets the same answer as an unknown one.
    if (iRow == std::end(k_profiles) || !instance.IsEnabled(iRow->eExtension))
        return std::nullopt;

    // Keeps the path as the application wrote it, so a profile found by an alias is still reported
    // under that alias.
    InteractionProfile_t profile{sPath, iRow->pchControllerType};
    for (const Components_t& group : iRow->groups) {
        for (const std::string& sUserPath : ListUserPaths(group)) {
            for (const std::string& sComponent : SplitWords(group.pchComponents))
                AddComponent(profile, sUserPath, sComponent, instance.IsEnabled(EXT_dpad_binding));
        }
    }
    // Has to follow the table's components, since the palm pose is added for a hand only if the
    // profile already has a path for it.
    AddExtensionPoses(profile, instance);
    return profile;
}

bool IsProfileOfUnknownVendor(std::string_view svPath) {
    const std::string_view svName = GetProfileName(svPath);
    // The vendor keeps its slash, so htc/ does not match a longer vendor name that merely begins
    // with htc. For a name such as htc/something the result is false, even though no such device
    // is listed.
    const std::string_view svVendor = svName.substr(0, svName.find('/') + 1);
    return !svName.empty() && std::ranges::none_of(k_profiles, [&](const Profile_t& row) {
        // Only the beginning of the list is compared, so aliases in one row have to share their
        // vendor. Rows whose extension is disabled still make their vendor a known one.
        return std::string_view(row.pchNames).starts_with(svVendor);
    });
}
