/*
 * Fills the gaps in an input profile, leaving members that the file sets mostly as they are.
 * ApplyDeviceProfileDefaults draws on the device: its class, its driver and its components, from
 * which it can derive the whole list of input sources. ApplyGeneralProfileDefaults works from the
 * profile alone and reads members that the first one fills, such as "driver_name", "device_class"
 * and the visibility of the sources. Where both are applied, the device's defaults therefore
 * belong first.
 */
#include "vrcommon/input/loader/profiledefaults.h"

#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/names/enumnames.h"
#include "vrcore/json.h"
#include "vrcore/paths.h"
#include "vrcore/strings.h"

#include <algorithm>

namespace {

constexpr std::pair<const char*, const char*> k_defaultRemappings[] = {
    {"holographic_controller", "input/default_holographic_controller_remapping.json"},
    {"hpmotioncontroller", "input/default_hpmotioncontroller_remapping.json"},
    {"pico_controller", "input/default_pico_controller_remapping.json"},
    {"vive_cosmos_controller", "input/default_vive_cosmos_controller_remapping.json"},
};

/// A component that shows its parent to be an analog input source.
struct AnalogSourceSign_t {
    const char* pchParent;
    const char* pchLeaf;
    const char* pchType;
};
// One component is enough to identify a source, so "x" stands for a stick or pad and no row for
// "y" is needed. A grip is recognized by either "value" or "force".
constexpr AnalogSourceSign_t k_analogSourceSigns[] = {
    {"/input/joystick", "x", "joystick"}, {"/input/thumbstick", "x", "joystick"},
    {"/input/trackpad", "x", "trackpad"}, {"/input/trigger", "value", "trigger"},
    {"/input/grip", "value", "trigger"},  {"/input/grip", "force", "trigger"},
};

constexpr const char* k_componentFlags[] = {"click", "touch", "force", "value", "proximity"};

// The image point becomes an array of two equal numbers, [50, 50], since append turns the null
// member into an array.
Json::Value MakeInputSource(const char* pchType) {
    constexpr int k_nImagePoint = 50;
    Json::Value source;
    source["type"] = pchType;
    source["binding_image_point"].append(k_nImagePoint);
    source["binding_image_point"].append(k_nImagePoint);
    return source;
}

// Depending on the component, the source is its parent or the component itself.
// "/input/trigger/value" yields "/input/trigger" of type "trigger", while a pose is entered under
// its own full path. Keys are written in lower case, which MarkComponent relies on in its second
// lookup.
void AddInputSourceOf(Json::Value& sources, const ProfileComponent_t& component) {
    const std::string sPath = StringToLower(component.sPath);
    const std::string sParent = StripFilename(sPath);
    const std::string sLeaf = GetFileName(sPath);

    // This assignment overwrites, whereas the click below sets a mere default. The source thus
    // ends up analog whether the click or the analog component is listed first.
    for (const AnalogSourceSign_t& sign : k_analogSourceSigns) {
        if (sParent.ends_with(sign.pchParent) && sLeaf == sign.pchLeaf)
            sources[sParent] = MakeInputSource(sign.pchType);
    }
    // These components have no parent source to belong to, so each is a source in itself.
    // Proximity is tested first and wins over the value type.
    if (sLeaf == "proximity")
        sources[sPath] = MakeInputSource("button");
    else if (component.eType == vr::InputValueType_Pose)
        sources[sPath] = MakeInputSource("pose");
    else if (sParent.ends_with("/input/finger"))
        sources[sPath] = MakeInputSource("trigger");

    // A click does not turn a trigger or a pad into a button.
    if (component.eType == vr::InputValueType_Boolean && sLeaf == "click")
        SetProfileDefault(sources, sParent.c_str(), MakeInputSource("button"));
}

void MarkComponent(Json::Value& profile, const ProfileComponent_t& component) {
    const std::string& sPath = component.sPath;
    // "/proximity" is itself the source; for other components the source is the parent path.
    std::string sKey = StringEqualsIgnoreCase(sPath, "/proximity") ? sPath : StripFilename(sPath);
    // A file may spell its keys in mixed case, so the device's spelling is tried before the
    // lowered one. A component whose source is found under neither is ignored.
    if (!GetInputSourceInfo(profile, sKey))
        sKey = StringToLower(sKey);
    if (!GetInputSourceInfo(profile, sKey))
        return;

    // Indexing would create a missing entry, hence the lookups above.
    Json::Value& source = profile["input_source"][sKey];
    // The first component of a source to get here decides its visibility, unless the file has set
    // one.
    SetProfileDefault(source, "visibility", EInputValueVisibilityToString(component.eVisibility));
    for (const char* pchFlag : k_componentFlags) {
        // Set outright and not as a default, so a component that the device has overrides a false
        // in the file. Leaves such as "x" and "y" set no flag.
        if (StringEqualsIgnoreCase(GetFileName(sPath), pchFlag))
            source[pchFlag] = true;
    }
}

// Needs "driver_name" to be filled already. With driver "foo" and an unlisted type "bar" the
// result is "/interaction_profiles/foo/bar".
void SetDefaultInteractionProfile(Json::Value& profile) {
    const std::string sType = JsonGetString(profile, "controller_type");
    std::string sPath = GetInteractionProfileForControllerType(sType);
    if (sPath.empty())
        sPath = "/interaction_profiles/" + JsonGetString(profile, "driver_name") + "/" + sType;
    SetProfileDefault(profile, "interaction_profile", sPath);
}

// Device classes other than these two get no legacy binding, and SetDefaultLegacyBindingUri then
// has nothing to do.
void SetDefaultLegacyBinding(Json::Value& profile, vr::ETrackedDeviceClass eClass) {
    if (eClass == vr::TrackedDeviceClass_HMD) {
        SetProfileDefault(profile, "legacy_binding", "config/legacy_bindings_generic_hmd.json");
    } else if (eClass == vr::TrackedDeviceClass_Controller) {
        SetProfileDefault(profile, "legacy_binding",
                          JsonGetString(profile, "controller_type") == "grippet_ev1"
                              ? "config/legacy_bindings_grippet_ev1.json"
                              : "config/legacy_bindings_generic.json");
    }
}

void SetDefaultBindingUi(Json::Value& profile, bool bHmd) {
    // A profile that states a mode is taken to describe its own binding UI, so its images are not
    // filled in either.
    if (JsonHasMember(profile, "input_bindingui_mode"))
        return;
    profile["input_bindingui_mode"] = bHmd ? "hmd" : "controller_handed";

    Json::Value side;
    side["image"] = bHmd ? "input/generic_hmd.png" : "input/generic_controller.png";
    SetProfileDefault(profile, "input_bindingui_right", side);
    if (!bHmd)
        SetProfileDefault(profile, "input_bindingui_left", side);
}

// Relies on the enum values rising with visibility. A profile without sources yields None.
vr::EInputValueVisibility GetGreatestVisibility(const Json::Value& profile) {
    auto eGreatest = vr::InputValueVisibility_None;
    for (const Json::Value& source : JsonGetObject(profile, "input_source")) {
        eGreatest = std::max(eGreatest,
                             EInputValueVisibilityFromString(JsonGetString(source, "visibility")));
    }
    return eGreatest;
}

void SetDefaultLegacyBindingUri(Json::Value& profile) {
    const std::string sBinding = JsonGetString(profile, "legacy_binding");
    if (sBinding.empty())
        return;
    // A path found among the resources is used in its resolved form. Otherwise the original text
    // is resolved against the folder of the profile's own file.
    const std::string sResolved = IsUrl(sBinding) ? "" : GetResourceFullPath(sBinding);
    SetProfileDefault(profile, "legacy_binding_uri",
                      MakeAbsoluteUrl(sResolved.empty() ? sBinding : sResolved,
                                      StripFilename(JsonGetString(profile, "json_file_path"))));
}

int GetDefaultPriority(vr::ETrackedDeviceClass eClass) {
    switch (eClass) {
    case vr::TrackedDeviceClass_Controller:
        return 0;
    case vr::TrackedDeviceClass_GenericTracker:
        return 5;
    case vr::TrackedDeviceClass_HMD:
        return 10;
    default:
        return 20;
    }
}

} // namespace

void SetProfileDefault(Json::Value& object, const char* pchKey, Json::Value value) {
    if (!JsonHasMember(object, pchKey))
        JsonMakeMember(object, pchKey) = std::move(value);
}

void ApplyDeviceProfileDefaults(Json::Value& profile, const ProfileDevice_t& device) {
    SetProfileDefault(profile, "driver_name", device.sTrackingSystem);
    if (!device.sResourceRoot.empty())
        SetProfileDefault(profile, "resource_root", device.sResourceRoot);
    SetProfileDefault(profile, "device_class", ETrackedDeviceClassToString(device.eClass));
    SetDefaultInteractionProfile(profile);
    SetDefaultLegacyBinding(profile, device.eClass);
    SetDefaultBindingUi(profile, device.eClass == vr::TrackedDeviceClass_HMD);

    // A file that lists its own sources keeps that list unextended. The new member starts as an
    // object, so a device without components leaves an empty list and not null.
    if (!JsonHasMember(profile, "input_source")) {
        Json::Value& sources = profile["input_source"] = Json::objectValue;
        for (const ProfileComponent_t& component : device.components)
            AddInputSourceOf(sources, component);
    }
    // A separate pass, because the sources must be complete by now; it also marks those that came
    // from the file.
    for (const ProfileComponent_t& component : device.components)
        MarkComponent(profile, component);
}

void ApplyGeneralProfileDefaults(Json::Value& profile) {
    const std::string sType = JsonGetString(profile, "controller_type");
    const auto eClass = ETrackedDeviceClassFromString(JsonGetString(profile, "device_class"));

    if (sType == "holographic_controller")
        SetProfileDefault(profile, "should_show_binding_errors", true);
    SetProfileDefault(profile, "resource_root", JsonGetString(profile, "driver_name"));
    // Takes its value from the sources, so these must have been marked before.
    SetProfileDefault(profile, "visibility",
                      EInputValueVisibilityToString(GetGreatestVisibility(profile)));
    SetDefaultLegacyBindingUri(profile);
    SetProfileDefault(profile, "priority", GetDefaultPriority(eClass));
    for (const auto& [pchType, pchRemapping] : k_defaultRemappings) {
        if (sType == pchType)
            SetProfileDefault(profile, "remapping", pchRemapping);
    }
    // The object check keeps the poses from creating a source list where the profile has none, and
    // from indexing a value of another type.
    if (eClass == vr::TrackedDeviceClass_Controller &&
        JsonMember(profile, "input_source").isObject()) {
        for (const char* pchPose : {"/pose/openxr_poke", "/pose/openxr_pinch"})
            SetProfileDefault(profile["input_source"], pchPose, MakeInputSource("pose"));
    }
}
