/*
 * Turns action sets into the JSON manifest for the input system and folds eye gaze bindings into
 * the headset's own binding file. The manifest has to be built first, because applying the gaze
 * bindings changes the types of actions already listed in it.
 */
#include "appcore/openxr/actions/action.h"
#include "appcore/openxr/actions/bindingfiles.h"
#include "vrcore/log.h"

#include <algorithm>

namespace {

const char* GetTypeWord(XrActionType eType) {
    switch (eType) {
    case XR_ACTION_TYPE_BOOLEAN_INPUT:
        return "boolean";
    case XR_ACTION_TYPE_FLOAT_INPUT:
        return "vector1";
    case XR_ACTION_TYPE_VECTOR2F_INPUT:
        return "vector2";
    case XR_ACTION_TYPE_POSE_INPUT:
        return "pose";
    case XR_ACTION_TYPE_VIBRATION_OUTPUT:
        return "vibration";
    // The action is still listed in the manifest, but without a type.
    default:
        LogWithLevel(LogLevel_Warning, "Unsupported action type %d", eType);
        return nullptr;
    }
}

// An action is matched by its full input path against the output of each gaze binding. Sets
// without an "eyetracking" list add nothing, as a missing member of a const value reads as null
// and has no elements.
void MarkEyeTrackingActions(const Json::Value& gazeSets, Json::Value& manifest) {
    for (const Json::Value& set : gazeSets) {
        for (const Json::Value& binding : set["eyetracking"]) {
            for (Json::Value& action : manifest["actions"]) {
                if (action["name"] == binding["output"])
                    action["type"] = "eyetracking";
            }
        }
    }
}

} // namespace

Json::Value BuildActionManifest(std::span<CQxrActionSet* const> sets) {
    Json::Value manifest;
    // Both members become arrays up front, so that an empty list of sets gives empty arrays and
    // not nulls.
    manifest["actions"] = manifest["action_sets"] = Json::arrayValue;
    for (const CQxrActionSet* pSet : sets) {
        pSet->ForEachChild<CQxrAction>([&](const CQxrAction& action) {
            Json::Value& entry = manifest["actions"].append(Json::objectValue);
            entry["name"] = action.GetName().sInputPath;
            if (const char* pchType = GetTypeWord(action.GetType()))
                entry["type"] = pchType;
        });
        Json::Value& entry = manifest["action_sets"].append(Json::objectValue);
        entry["name"] = pSet->GetName().sInputPath;
        entry["usage"] = "single";
    }
    return manifest;
}

void ApplyEyeGazeBindings(std::vector<Json::Value>& files, Json::Value& manifest,
                          const std::string& sHeadsetType) {
    const auto findFile = [&](const std::string& sType) {
        return std::ranges::find_if(
            files, [&](const Json::Value& file) { return file["controller_type"] == sType; });
    };
    const auto iGaze = findFile("ext_eye_gaze_interaction");
    // Without a gaze file, both the files and the manifest stay as they are.
    if (iGaze == files.end())
        return;
    const Json::Value& gazeSets = (*iGaze)["bindings"];
    MarkEyeTrackingActions(gazeSets, manifest);

    const auto iHeadset = findFile(sHeadsetType);
    // With no file for the headset, the gaze file takes over its controller type and serves as
    // that file.
    if (iHeadset == files.end()) {
        (*iGaze)["controller_type"] = sHeadsetType;
        return;
    }
    // Replaces just the "eyetracking" part of each set, so the headset's other bindings in that
    // set survive. A set the headset file lacks is created by the lookup. The gaze file stays in
    // the list.
    for (const std::string& sSet : gazeSets.getMemberNames())
        (*iHeadset)["bindings"][sSet]["eyetracking"] = gazeSets[sSet]["eyetracking"];
}
