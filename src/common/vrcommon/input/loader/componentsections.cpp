/*
 * Binds device components straight to actions for four sections of an action set: eye tracking,
 * haptics, skeletons and poses. ParseComponentSections walks k_sections, and each item goes
 * through a check, the search for its component and the making of its binding. A malformed item
 * ends the load, while one whose component cannot be found is skipped. Only poses and skeletons
 * can get a filter in between, for an offset.
 */
#include "vrcommon/input/loader/componentsections.h"

#include "vrcommon/input/loader/actionbindingconfigloader.h"
#include "vrcommon/input/loader/strictjson.h"
#include "vrcore/paths.h"
#include "vrcore/strings.h"

namespace {

// pchKey is the key in the file, while pchMode and pchInput go into the binding. The last two are
// used in messages only, and may differ from the key: "poses" is called "pose" there.
struct Section_t {
    const char* pchKey;
    vr::EInputValueType eComponentType;
    const char* pchMode;
    const char* pchInput;
    const char* pchArrayInMessages;
    const char* pchComponentInMessages;
};

constexpr Section_t k_sections[] = {
    {"eyetracking", vr::InputValueType_EyeTracking, "eyetracking", "eyetracking", "eyetracking",
     "eyetracking input"},
    {"haptics", vr::InputValueType_Haptic, "haptic", "vibration", "haptics", "haptic output"},
    {"skeleton", vr::InputValueType_Skeleton, "skeleton", "skeleton", "skeleton",
     "skeleton output"},
    {"poses", vr::InputValueType_Pose, "pose", "pose", "pose", "pose input"},
};

// The object test comes first, since isMember may be asked only of an object or null.
void CheckItem(const Section_t& section, const Json::Value& item) {
    if (!item.isObject())
        FailLoad("Item in \"%s\" array is not an object", section.pchArrayInMessages);
    if (!item.isMember("path") || !item.isMember("output"))
        FailLoad("Item in \"%s\" array missing path or output", section.pchArrayInMessages);
}

/// The full path of the component to bind; empty when there is none.
std::string FindComponent(const CActionBindingConfigLoader& loader, const Section_t& section,
                          std::string sPath) {
    // A vibration follows its button to the other hand. What is tracked stays where it is.
    if (section.eComponentType == vr::InputValueType_Haptic)
        sPath = loader.FilterInputSourceName(sPath);
    // A missing device is no flaw in the file, so the item is skipped without a message.
    if (!loader.IsAvailable(sPath))
        return {};
    if (IsInputComponentOfType(sPath, section.eComponentType))
        return sPath;

    // Replaces the last part of the path: "/user/hand/left/pose/tip" becomes
    // "/user/hand/left/pose/raw". Only a pose may fall back to it, and only if that component
    // exists.
    const std::string sRaw = StripFilename(sPath) + "/raw";
    const bool bFallBack = section.eComponentType == vr::InputValueType_Pose &&
                           IsInputComponentOfType(sRaw, vr::InputValueType_Pose);
    // The joined string is a temporary that lives until the end of this statement, long enough for
    // the log call.
    LogInfo("Item %s in \"%s\" array missing path invalid device path for %s%s", sPath.c_str(),
            section.pchArrayInMessages, section.pchComponentInMessages,
            bFallBack ? (". Falling back to " + sRaw).c_str() : "");
    return bFallBack ? sRaw : "";
}

ActionBinding_t MakeBinding(const Section_t& section, const std::string& sActionSet,
                            const std::string& sPath, const std::string& sAction) {
    const ComponentPath_t path = SplitComponentPath(sPath);
    ActionBinding_t binding{.sAction = sAction,
                            .sActionSet = sActionSet,
                            .sDevicePath = path.sDevice,
                            .sComponentPath = path.sComponent,
                            .sMode = section.pchMode,
                            .sInput = section.pchInput,
                            .sources = {sPath}};
    // The mirrored legacy haptic action is accepted under "in" and bound under "out". Other
    // actions keep the name from the file.
    if (section.eComponentType == vr::InputValueType_Haptic &&
        sAction == "/actions/legacy_mirrored/in/haptic")
        binding.sAction = "/actions/legacy_mirrored/out/haptic";
    return binding;
}

// Puts an offset filter between the component and the action. The filter takes the present source
// as its input, so it must be built before binding.sources is replaced by its output.
void AddPoseOffset(CActionBindingConfigLoader& loader, ActionBinding_t& binding, int nNumber,
                   const Json::Value& parameters) {
    BindingFilter_t filter{.sName = "pose_component" + binding.sActionSet + "_" +
                                    std::to_string(nNumber) + binding.sAction,
                           .eType = FilterType_PoseOffset,
                           .inputs = {{k_pchDefaultSlot, binding.sources.front()}}};
    // Only these two keys are passed on. One that the file leaves out is stored as null.
    for (const char* pchKey : {"offset_position", "offset_rotation"})
        filter.parameters[pchKey] = parameters[pchKey];
    binding.sources = {
        MakeFilterOutputPath(loader.AddFilter(binding.sActionSet, std::move(filter)))};
}

void ParseSection(CActionBindingConfigLoader& loader, const Section_t& section,
                  const std::string& sActionSet, const Json::Value& items) {
    const bool bTakesOffsets = section.eComponentType == vr::InputValueType_Pose ||
                               section.eComponentType == vr::InputValueType_Skeleton;
    // Counts the items with offsets, not all items, and starts anew for each section. The number
    // is part of the filter's name, so two offsets for one action in a section get different
    // names.
    int nOffsetNumber = 0;
    for (const Json::Value& item : items) {
        CheckItem(section, item);
        const std::string sPath = FindComponent(loader, section, JsonGetString(item, "path"));
        if (sPath.empty())
            continue;

        ActionBinding_t binding =
            MakeBinding(section, sActionSet, sPath, JsonGetString(item, "output"));
        const Json::Value& parameters = JsonGetObject(item, "parameters");
        // Parameters of haptics and eye tracking are ignored, and an empty object adds no filter.
        if (bTakesOffsets && !parameters.empty())
            AddPoseOffset(loader, binding, ++nOffsetNumber, parameters);
        loader.AddBinding(std::move(binding));
    }
}

} // namespace

void ParseComponentSections(CActionBindingConfigLoader& loader, const std::string& sActionSet,
                            const Json::Value& sections) {
    for (const Section_t& section : k_sections) {
        // Each section is optional, and a message with its own key is prepared for one that is not
        // an array.
        const std::string sMessage = FormatString("\"%s\" member must be an array", section.pchKey);
        ParseSection(loader, section, sActionSet,
                     ReadOptionalArray(sections, section.pchKey, sMessage));
    }
}
