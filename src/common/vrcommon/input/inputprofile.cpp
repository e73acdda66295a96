/*
 * Loads the JSON descriptions of controllers and answers look-ups in them. A profile comes in
 * either by resource path, through LoadResourceProfile, or for a live device, whose properties,
 * tracker role and components have their say. Both routes read with ReadInputProfileFile, then
 * apply defaults, and last put the remapping file's content in place of its name. The error text
 * is collected in a local string and handed over by ReportError, apart from the returned success,
 * because some texts are mere warnings.
 */
#include "vrcommon/input/inputprofile.h"

#include "tandril/propertyaccessor.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/input/loader/profiledefaults.h"
#include "vrcommon/names/enumnames.h"
#include "vrcore/json.h"
#include "vrcore/strings.h"

namespace {

constexpr std::pair<std::string_view, const char*> k_interactionProfiles[] = {
    {"khr_simple_controller", "/interaction_profiles/khr/simple_controller"},
    {"khr_generic_controller", "/interaction_profiles/khr/generic_controller"},
    {"vive_controller", "/interaction_profiles/htc/vive_controller"},
    {"vive_pro", "/interaction_profiles/htc/vive_pro"},
    {"holographic_controller", "/interaction_profiles/microsoft/motion_controller"},
    {"gamepad", "/interaction_profiles/microsoft/xbox_controller"},
    {"oculus_touch", "/interaction_profiles/oculus/touch_controller"},
    {"grippet", "/interaction_profiles/kestrum/onyxa_controller"},
    {"hpmotioncontroller", "/interaction_profiles/hp/mixed_reality_controller"},
    {"vive_cosmos_controller", "/interaction_profiles/htc/vive_cosmos_controller"},
    {"vive_focus3_controller", "/interaction_profiles/htc/vive_focus3_controller"},
    {"vive_tracker", "/interaction_profiles/htc/vive_tracker_htcx"},
    {"vive_wrist_tracker", "/interaction_profiles/htc/vive_wrist_tracker"},
    {"veyra_controller", "/interaction_profiles/kestrum/veyra_controller_kestrum"},
    {"hand_interaction_ext", "/interaction_profiles/ext/hand_interaction_ext"},
};

// An empty sError empties the caller's string too, so that no text of an earlier call outlives a
// success.
void ReportError(std::string* psError, const std::string& sError, const std::string& sWhere) {
    if (psError)
        *psError = sError.empty() ? "" : sError + sWhere;
}

// A remapping that can't be read does not fail the load. The member is removed, so that no one
// takes the leftover name for content, and the text stays in sError as a warning. A member that is
// not a string, or is empty, is left as it is.
void LoadRemapping(std::string& sError, Json::Value& profile) {
    const Json::Value& name = JsonMember(profile, "remapping");
    if (!name.isString() || name.asString().empty())
        return;

    // ReadInputProfileFile replaces its whole output, so the content needs a value of its own
    // before it goes into the profile.
    Json::Value remapping;
    if (ReadInputProfileFile(sError, remapping, name.asString())) {
        profile["remapping"] = std::move(remapping);
        return;
    }
    profile.removeMember("remapping");
    LogWithLevel(LogLevel_Error, "[InputProfileLoader] Failed to read remapping profile: %s",
                 sError.c_str());
}

bool LoadResourceProfile(Json::Value& profile, const std::string& sResourcePath,
                         std::initializer_list<const char*> requiredKeys,
                         vr::EInputValueVisibility eVisibility, std::string* psError) {
    profile = {};
    std::string sError;
    if (ReadInputProfileFile(sError, profile, sResourcePath)) {
        // Each missing key overwrites the text of the one before. With "driver_name" and
        // "device_class" both missing, the error names "device_class". The profile keeps what was
        // read, although the load fails.
        for (const char* pchKey : requiredKeys) {
            if (JsonGetString(profile, pchKey).empty())
                sError = std::string("Resource input profile missing ") + pchKey;
        }
    }

    // The result is settled here because LoadRemapping may still write to sError, which must not
    // turn a loaded profile into a failure.
    const bool bLoaded = sError.empty();
    if (bLoaded) {
        SetProfileDefault(profile, "visibility", EInputValueVisibilityToString(eVisibility));
        ApplyGeneralProfileDefaults(profile);
        LoadRemapping(sError, profile);
    }
    ReportError(psError, sError, " from path " + sResourcePath);
    return bLoaded;
}

/// A tracker's profile can name another one for each part of the body that it may be worn on.
bool ReadTrackerRoleProfile(std::string& sError, Json::Value& profile,
                            vr::PropertyContainerHandle_t ulDevice) {
    if (!JsonHasMember(profile, "tracker_types"))
        return true;
    const auto eRole = vr::ETrackerRole(
        vr::CPathAccessor(vr_internal::VRPaths()).Get<int32_t>(ulDevice, "/bound_tracker_role"));
    // The role's file replaces the profile as a whole; nothing is merged. A role that
    // "tracker_types" does not list gives an empty path, which reads nothing and keeps the profile
    // that named the roles.
    return ReadInputProfileFile(
        sError, profile, JsonGetString(profile["tracker_types"], ETrackerRoleToString(eRole)));
}

const char* GetFallbackTypeSuffix(vr::ETrackedDeviceClass eClass) {
    switch (eClass) {
    case vr::TrackedDeviceClass_HMD:
        return "_hmd";
    case vr::TrackedDeviceClass_Controller:
        return "_controller";
    case vr::TrackedDeviceClass_GenericTracker:
        return "_tracker";
    default:
        return nullptr;
    }
}

// The device's own type goes first, then the one in the profile, then one made from the tracking
// system and the device class: a controller of the system "abc" becomes "abc_controller". That
// last way succeeds but leaves a text in sError. It is open just to a profile without the key; one
// whose "controller_type" is an empty string fails, as does a device class without a suffix.
bool DetermineControllerType(std::string& sError, Json::Value& profile,
                             const ProfileDevice_t& device) {
    std::string sType = device.sControllerType;
    if (sType.empty())
        sType = JsonGetString(profile, "controller_type");

    const char* pchSuffix = GetFallbackTypeSuffix(device.eClass);
    if (sType.empty() && pchSuffix && !JsonHasMember(profile, "controller_type")) {
        sType = device.sTrackingSystem + pchSuffix;
        sError = "Using fallback controller type for " + sType;
    }
    if (sType.empty()) {
        sError = "Unable to figure out controller type";
        return false;
    }
    profile["controller_type"] = sType;
    return true;
}

} // namespace

// The file is read into a local value and moved out at the end, so that a failure, like an empty
// path, leaves the caller's profile untouched. ReadTrackerRoleProfile relies on this.
bool ReadInputProfileFile(std::string& sError, Json::Value& profile,
                          const std::string& sResourcePath) {
    if (sResourcePath.empty())
        return true;

    const std::string sFullPath = GetResourceFullPath(sResourcePath);
    if (sFullPath.empty()) {
        sError = "Invalid full path for input profile";
        return false;
    }
    Json::Value content;
    if (Json_ReadFile(sFullPath, content) != JsonResult_Ok || !content.isObject()) {
        sError = "Unable to read device input profile from " + sResourcePath;
        return false;
    }
    content["json_file_path"] = sFullPath;
    profile = std::move(content);
    return true;
}

bool LoadHmdInputProfileFromPath(Json::Value& profile, const std::string& sResourcePath,
                                 std::string* psError) {
    return LoadResourceProfile(profile, sResourcePath, {"controller_type"},
                               vr::InputValueVisibility_LumetraInternal, psError);
}

bool LoadInputProfileFromPath(Json::Value& profile, const std::string& sResourcePath,
                              std::string* psError) {
    return LoadResourceProfile(profile, sResourcePath,
                               {"controller_type", "driver_name", "device_class"},
                               vr::InputValueVisibility_Public, psError);
}

bool LoadInputProfileForDevice(Json::Value& profile, vr::PropertyContainerHandle_t ulDevice,
                               std::span<const ProfileComponent_t> components,
                               std::string* psError) {
    const vr::CPropertyAccessor properties(vr_internal::VRProperties());
    const ProfileDevice_t device{
        .eClass =
            vr::ETrackedDeviceClass(properties.Get<int32_t>(ulDevice, vr::Prop_DeviceClass_Int32)),
        .sTrackingSystem = properties.GetString(ulDevice, vr::Prop_TrackingSystemName_String),
        .sResourceRoot = properties.GetString(ulDevice, vr::Prop_ResourceRoot_String),
        .sControllerType = properties.GetString(ulDevice, vr::Prop_ControllerType_String),
        .components = components};

    // Both outputs are reset before the early return below, which does not pass through
    // ReportError.
    profile = {};
    if (psError)
        psError->clear();
    if (device.eClass == vr::TrackedDeviceClass_TrackingReference)
        return true;

    std::string sError;
    const std::string sPath = properties.GetString(ulDevice, vr::Prop_InputProfilePath_String);
    // The order matters. The role profile is named by the first file and may replace it, so the
    // controller type can be determined only after both. A device without a profile path goes
    // through with a null value, which DetermineControllerType turns into an object by setting the
    // type.
    const bool bLoaded = ReadInputProfileFile(sError, profile, sPath) &&
                         ReadTrackerRoleProfile(sError, profile, ulDevice) &&
                         DetermineControllerType(sError, profile, device);
    if (bLoaded) {
        ApplyDeviceProfileDefaults(profile, device);
        ApplyGeneralProfileDefaults(profile);
        LoadRemapping(sError, profile);
    }
    ReportError(psError, sError, " for device " + Uint64ToString(ulDevice));
    return bLoaded;
}

std::string GetInteractionProfileForControllerType(std::string_view svControllerType) {
    // "vive_tracker_waist" and its like share the row of "vive_tracker". "vive_wrist_tracker"
    // lacks the prefix and is found under its own name.
    if (StringHasPrefix(svControllerType, "vive_tracker_"))
        svControllerType = "vive_tracker";
    for (const auto& [svType, pchProfile] : k_interactionProfiles) {
        if (svType == svControllerType)
            return pchProfile;
    }
    return {};
}

// The pointer leads into the profile, so it must not be used after the profile is changed or
// destroyed. A source that is not an object counts as absent.
const Json::Value* GetInputSourceInfo(const Json::Value& profile, std::string_view svComponent) {
    const Json::Value& source = JsonMember(JsonMember(profile, "input_source"), svComponent);
    return source.isObject() ? &source : nullptr;
}

std::string GetInputSourceType(const Json::Value& profile, std::string_view svComponent) {
    const Json::Value* pSource = GetInputSourceInfo(profile, svComponent);
    return pSource ? JsonGetString(*pSource, "type") : "";
}

std::vector<std::string> FindInputSourcesOfType(const Json::Value& profile,
                                                std::string_view svType) {
    std::vector<std::string> components = JsonGetObject(profile, "input_source").getMemberNames();
    std::erase_if(components, [&](const std::string& sComponent) {
        return GetInputSourceType(profile, sComponent) != svType;
    });
    return components;
}

std::string GetHapticComponent(const Json::Value& profile, std::string_view svComponent) {
    if (const Json::Value* pSource = GetInputSourceInfo(profile, svComponent)) {
        if (std::string sHaptic = JsonGetString(*pSource, "haptic"); !sHaptic.empty())
            return sHaptic;
    }
    // JsonCpp keeps members sorted by name, so the first one is the first in that order, not in
    // the file: "/output/haptic_a" is chosen before "/output/haptic_b".
    const std::vector<std::string> haptics = FindInputSourcesOfType(profile, "vibration");
    return haptics.empty() ? "" : haptics.front();
}
