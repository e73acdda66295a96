/*
 * Turns enumeration values into text and some names back into values. The name lists are macros
 * that take a row macro as their argument, so one list can fill several tables. A lookup searches
 * its function's constant table and, in most functions, falls back to a formatted number in a
 * per-thread buffer. Parsing has no table of its own: it runs the ToString functions over a range
 * of values and compares the results.
 */
#include "vrcommon/names/enumnames.h"

#include <algorithm>
#include <cstdio>
#include <span>

using namespace vr;

namespace {

struct EnumName_t {
    int32_t nValue;
    const char* pchName;
};

// Takes the enumerator's spelling as the text and ignores further arguments of the list entry.
#define NAME_ROW(name, value, ...) {value, #name},
#define NAME_AND_VALUE_ROW(name, value) {value, #name " (" #value ")"},
// Yields a row only for entries that carry a message, so the others are absent from the table. The
// message must be a string literal, since it is joined with the number: 7 with "No device" becomes
// "No device (7)".
#define MESSAGE_ROW(name, value, ...) __VA_OPT__({value, __VA_ARGS__ " (" #value ")"}, )

// Returns null for a value without a row. If several rows share a value, the first one wins.
const char* FindName(std::span<const EnumName_t> names, int32_t nValue) {
    const auto row = std::ranges::find(names, nValue, &EnumName_t::nValue);
    return row == names.end() ? nullptr : row->pchName;
}

/// A template so that each enumeration has a buffer of its own.
template <typename Enum>
const char* Describe(const char* pchFormat, int32_t nNumber) {
    // The text lasts until the next call for the same enumeration on the same thread, so two
    // unknown values of one enumeration in a single printf would both show the later text. Names
    // from the tables are literals and stay valid. Longer text is cut to 63 characters.
    thread_local char rchText[64];
    std::snprintf(rchText, sizeof(rchText), pchFormat, nNumber);
    return rchText;
}

// The format must take exactly one integer, the value itself.
template <typename Enum>
const char* NameOr(std::span<const EnumName_t> names, Enum eValue, const char* pchUnknownFormat) {
    const char* pchName = FindName(names, eValue);
    return pchName ? pchName : Describe<Enum>(pchUnknownFormat, eValue);
}

// Tries the values from 0 up to and including eLast, so a new enumerator above eLast is not found
// until that bound is raised. Without a match the result is the value 0, which callers cannot tell
// from a match on 0.
template <typename Enum>
Enum Parse(std::string_view sName, const char* (*pToString)(Enum), Enum eLast) {
    // Folds ASCII letters only, whatever the locale.
    constexpr auto Lower = [](char ch) { return ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch; };
    for (int32_t nValue = 0; nValue <= eLast; ++nValue) {
        // A value without a row is compared by its fallback text.
        if (std::ranges::equal(sName, std::string_view(pToString(Enum(nValue))), {}, Lower, Lower))
            return Enum(nValue);
    }
    return Enum{};
}

} // namespace

// Defines one ToString function: the enumeration's name is pasted into the function's name, and
// the list expands into its table.
#define NAME_FUNCTION(Enum, LIST, unknownFormat)                                                   \
    const char* Enum##ToString(Enum eValue) {                                                      \
        static constexpr EnumName_t k_names[] = {LIST(NAME_ROW)};                                  \
        return NameOr(k_names, eValue, unknownFormat);                                             \
    }

NAME_FUNCTION(EInputActionType, VR_INPUT_ACTION_TYPES, "Unknown input action type (%d)")
NAME_FUNCTION(EInputValueType, VR_INPUT_VALUE_TYPES, "Unknown input value type (%d)")
NAME_FUNCTION(EInputValueVisibility, VR_INPUT_VALUE_VISIBILITIES, "Unknown input value type (%d)")
NAME_FUNCTION(EVRScalarType, VR_SCALAR_TYPES, "Unknown input value type (%d)")
NAME_FUNCTION(EVRScalarUnits, VR_SCALAR_UNITS, "Unknown scalar unit type (%d)")
NAME_FUNCTION(EVRInputError, VR_INPUT_ERRORS, "VRInputError_%d")
NAME_FUNCTION(ETrackedDeviceClass, VR_DEVICE_CLASSES, "Unknown HMDClass (%d)")
NAME_FUNCTION(ETrackedControllerRole, VR_CONTROLLER_ROLES, "ETrackedControllerRole_%d")
NAME_FUNCTION(ETrackerRole, VR_TRACKER_ROLES, "Unknown tracker role (%d)")
NAME_FUNCTION(EVRButtonId, VR_BUTTON_IDS, "Unknown EVRButtonId (%d)")
NAME_FUNCTION(EVRControllerAxisType, VR_CONTROLLER_AXIS_TYPES, "Unknown EVRControllerAxisType (%d)")
NAME_FUNCTION(ETrackedPropertyError, VR_PROPERTY_ERRORS, "Unknown property error (%d)")
NAME_FUNCTION(EVRApplicationType, VR_APPLICATION_TYPES, "Unknown EVRApplicationType (%d)")
NAME_FUNCTION(EVRApplicationError, VR_APPLICATION_ERRORS, "Unknown VRApplicationsError (%d)")
NAME_FUNCTION(EVRSceneApplicationState, VR_SCENE_APPLICATION_STATES,
              "Unknown EVRSceneApplicationState (%d)")
NAME_FUNCTION(EVRSettingsError, VR_SETTINGS_ERRORS, "Unknown VRSettingsError (%d)")
NAME_FUNCTION(ESceneMixerError, VR_SCENE_MIXER_ERRORS, "Unknown compositor error (%d)")
NAME_FUNCTION(EVROverlayError, VR_OVERLAY_ERRORS, "Unknown EVROverlayError (%d)")
NAME_FUNCTION(VROverlayType, VR_OVERLAY_TYPES, "Unknown Overlay type (%d)")
NAME_FUNCTION(EVRTrackedCameraError, VR_TRACKED_CAMERA_ERRORS, "Unknown VRTrackedCameraError (%d)")
NAME_FUNCTION(EVRInitError, VR_INIT_ERRORS, "Unknown error (%d)")

const char* EVRRenderModelErrorToString(EVRRenderModelError eValue) {
    static constexpr EnumName_t k_names[] = {VR_RENDER_MODEL_ERRORS(NAME_AND_VALUE_ROW)};
    return NameOr(k_names, eValue, "Unknown render model error (%d)");
}

const char* ETrackedDevicePropertyToString(ETrackedDeviceProperty eValue) {
    static constexpr EnumName_t k_names[] = {VR_DEVICE_PROPERTIES(NAME_ROW)};
    // The ranges are tested before the table, so a row whose value lies inside one, its first and
    // last included, is not used. The text carries the whole property number, not the offset into
    // the range.
    if (eValue >= Prop_DisplayHiddenArea_First && eValue <= Prop_DisplayHiddenArea_Last)
        return Describe<ETrackedDeviceProperty>("Prop_DisplayHiddenArea_%d", eValue);
    if (eValue >= Prop_VendorSpecific_First && eValue <= Prop_VendorSpecific_Last)
        return Describe<ETrackedDeviceProperty>("Prop_VendorSpecific_%d", eValue);
    return NameOr(k_names, eValue, "Prop_Unknown_%d");
}

const char* PropertyTypeTagToString(PropertyTypeTag eValue) {
    static constexpr EnumName_t k_names[] = {VR_PROPERTY_TYPE_TAGS(NAME_ROW)};
    // As with the properties, the range takes precedence over rows for its bounds.
    if (eValue >= k_unTandrilInternal_First && eValue <= k_unTandrilInternal_Last)
        return Describe<PropertyTypeTag>("k_unTandrilInternal_%d", eValue);
    return NameOr(k_names, eValue, "k_unUnknownPropertyTag_%d");
}

const char* EVREventTypeToString(EVREventType eValue) {
    static constexpr EnumName_t k_names[] = {VR_EVENT_TYPES(NAME_ROW)};
    if (eValue >= VREvent_VendorSpecific_Reserved_Start &&
        eValue <= VREvent_VendorSpecific_Reserved_End) {
        // Unlike the ranges above, this prints the offset: the first reserved event ends in +0.
        return Describe<EVREventType>("VREvent_VendorSpecific_Reserved_Start+%d",
                                      eValue - VREvent_VendorSpecific_Reserved_Start);
    }
    return NameOr(k_names, eValue, "Unknown EVREventType (%d)");
}

const char* ChaperoneCalibrationStateName(ChaperoneCalibrationState eState) {
    static constexpr EnumName_t k_names[] = {VR_CHAPERONE_CALIBRATION_STATES(NAME_ROW)};
    const char* pchName = FindName(k_names, eState);
    // An unknown state gives an empty text instead of a number, and never null.
    return pchName ? pchName : "";
}

// Matches the whole value: flags combined with a bitwise or are not split into their names.
const char* SystemBehaviorFlagName(ESystemBehaviorFlag eFlag) {
    static constexpr EnumName_t k_names[] = {VR_SYSTEM_BEHAVIOR_FLAGS(NAME_ROW)};
    return NameOr(k_names, eFlag, "Unknown flag %u");
}

const char* EVRInitErrorToMessage(EVRInitError eError) {
    static constexpr EnumName_t k_messages[] = {VR_INIT_ERRORS(MESSAGE_ROW)};
    const char* pchMessage = FindName(k_messages, eError);
    // An error without a message falls back to its enumerator name, and one without a name to the
    // numbered text, so the result is never null.
    return pchMessage ? pchMessage : EVRInitErrorToString(eError);
}

// Ignores ASCII case, but needs the full enumerator name as the ToString function spells it. The
// same holds for the three functions below.
EInputValueVisibility EInputValueVisibilityFromString(std::string_view sName) {
    return Parse(sName, EInputValueVisibilityToString, InputValueVisibility_Public);
}

ETrackedControllerRole ETrackedControllerRoleFromString(std::string_view sName) {
    return Parse(sName, ETrackedControllerRoleToString, TrackedControllerRole_Max);
}

ETrackedDeviceClass ETrackedDeviceClassFromString(std::string_view sName) {
    return Parse(sName, ETrackedDeviceClassToString, TrackedDeviceClass_DisplayRedirect);
}

ETrackerRole ETrackerRoleFromString(std::string_view sName) {
    return Parse(sName, ETrackerRoleToString, TrackerRole_Keyboard);
}
