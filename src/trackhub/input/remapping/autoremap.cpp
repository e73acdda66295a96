#include "trackhub/input/remapping/autoremap.h"

#include "trackhub/input/devices/controllertypes.h"
#include "trackhub/input/remapping/elementremapping.h"
#include "trackhub/input/remapping/separatedsources.h"
#include "vrcommon/input/inputprofile.h"
#include "vrcore/json.h"
#include "vrcore/pathregistry.h"
#include "vrcore/paths.h"
#include "vrcore/strings.h"

namespace {

void WriteDebugFile(const char* pchName, const Json::Value& binding) {
    Json_WriteFile(JoinPath(JoinPath(PathRegistry_GetConfigPath(), "openxr"), pchName), binding);
}

void SetUnlessNamed(Json::Value& object, const char* pchMember, const std::string& sName) {
    if (JsonGetString(object, pchMember, "none") == "none")
        JsonMakeMember(object, pchMember) = sName;
}

void ReplacePose(Json::Value& element, const ControllerTypeInfo_t& type, const char* pchPose,
                 std::initializer_list<const char*> candidates) {
    const Json::Value& sources = type.inputProfile["input_source"];
    const std::string sPath = JsonGetString(element, "path");
    if (sPath.find(pchPose) == sPath.npos || JsonHasMember(sources, pchPose))
        return;
    for (const char* pchCandidate : candidates) {
        if (JsonHasMember(sources, pchCandidate)) {
            element["path"] = StringReplaceAll(sPath, pchPose, pchCandidate);
            return LogInfo("[Remapping] Replacing pose '%s' with '%s' on controller type '%s'",
                           pchPose, pchCandidate, type.sControllerType.c_str());
        }
    }
    LogWithLevel(
        LogLevel_Warning,
        "[Remapping] Did not find suitable replacement for pose '%s' on controller type '%s'",
        pchPose, type.sControllerType.c_str());
}

/// Gives the nearest poses to a type that lacks OpenXR's own.
void FixAutoremappingPoses(const ControllerTypeInfo_t& type, Json::Value& binding) {
    if (!JsonHasMember(type.inputProfile, "input_source")) {
        return LogWithLevel(LogLevel_Error,
                            "Could not find 'input_source' in controller type '%s' input profile "
                            "when fixing autoremapping.",
                            type.sControllerType.c_str());
    }
    if (!JsonHasMember(binding, "bindings"))
        return;
    for (Json::Value& actionSet : binding["bindings"]) {
        if (!JsonMember(actionSet, "poses").isArray())
            continue;
        for (Json::Value& pose : actionSet["poses"]) {
            ReplacePose(pose, type, "/pose/openxr_aim", {"/pose/tip"});
            ReplacePose(pose, type, "/pose/openxr_grip", {"/pose/grip", "/pose/handgrip"});
            ReplacePose(pose, type, "/pose/openxr_handmodel_r", {"/pose/openxr_handmodel"});
        }
    }
}

/// Lets the application go on seeing the controller that it knows.
void KeepOriginalIdentity(const RemappingLayout_t& layout, const ControllerTypeInfo_t& toType,
                          Json::Value& binding) {
    const std::string& sFromType = layout.sFromControllerType;
    if (JsonGetString(binding, "category") == "openxr") {
        SetUnlessNamed(binding, "interaction_profile",
                       GetInteractionProfileForControllerType(sFromType));
        FixAutoremappingPoses(toType, binding);
    } else if (layout.bSimulateControllerType) {
        Json::Value& options = JsonMakeMember(binding, "options");
        SetUnlessNamed(options, "simulated_controller_type", sFromType);
        options["simulate_rendermodel"] = GetSimulateRenderModelName(layout.eSimulateRenderModel);
        options["simulate_hmd"] = layout.bSimulateHmd;
    }
}

void RemapActionSet(const RemappingLayout_t& layout, Json::Value& actionSet) {
    const auto RemapEach = [&](const Json::Value& elements, auto remap) {
        Json::Value output = Json::arrayValue;
        for (const Json::Value& element : elements)
            remap(layout, element, output);
        return output;
    };
    for (const char* pchSection : {"haptics", "poses", "skeleton"}) {
        if (JsonMember(actionSet, pchSection).isArray())
            actionSet[pchSection] = RemapEach(actionSet[pchSection], RemapBindingWithMultiples);
    }
    if (JsonMember(actionSet, "chords").isArray())
        actionSet["chords"] = RemapEach(actionSet["chords"], RemapChordWithMultiples);
    if (JsonMember(actionSet, "sources").isArray()) {
        const Json::Value pieces = SplitSourcesForRemapping(layout, actionSet["sources"]);
        actionSet["sources"] = MergeSeparatedSources(RemapEach(pieces, RemapBindingWithMultiples));
    }
}

/// Always false.
bool LogFailure(const std::string& sReason) {
    LogWithLevel(LogLevel_Error, "[Remapping] AutoRemapBinding failed. %s\n", sReason.c_str());
    return false;
}

} // namespace

bool AutoRemapBinding(const std::string& sFromType, const ControllerTypeInfo_t& toType,
                      Json::Value& binding) {
    WriteDebugFile("auto-remapping_fromBinding.json", binding);
    const std::string sTypes =
        "from controller type: " + sFromType + " to controller type: " + toType.sControllerType;
    const RemappingLayout_t* pLayout = toType.FindRemappingFrom(sFromType);
    if (!pLayout)
        return LogFailure("No remapping available " + sTypes + ".");
    LogInfo("[Remapping] Beginning remapping %s.\n", sTypes.c_str());

    KeepOriginalIdentity(*pLayout, toType, binding);
    const std::string sDescription = JsonGetString(binding, "description");
    JsonMakeMember(binding, "description") =
        sDescription + (sDescription.empty() ? "" : " ") + "(auto-remapped from " + sFromType + ")";

    if (!JsonHasMember(binding, "bindings"))
        return LogFailure("Remapping " + sTypes + ". No 'bindings' member found in binding file.");
    if (!binding["bindings"].isObject()) {
        return LogFailure("Remapping " + sTypes +
                          ". 'bindings' member in binding file does not seem to be an object. ");
    }
    for (Json::Value& actionSet : binding["bindings"])
        RemapActionSet(*pLayout, actionSet);

    WriteDebugFile("auto-remapping_toBinding.json", binding);
    LogInfo("[Remapping] Completed remapping %s.\n", sTypes.c_str());
    return true;
}
