#include "trackhub/input/bindings/vrinputcontext.h"

#include "generated_proto/vr_input_messages.pb.h"
#include "trackhub/input/vrinputserver.h"
#include "vrcommon/input/bindingurls.h"
#include "vrcore/files.h"
#include "vrcore/json.h"
#include "vrcore/pathregistry.h"
#include "vrcore/paths.h"
#include "vrcore/strings.h"

using namespace vr;

namespace {

constexpr char k_pchFailed[] = "[OpenXR] SetXrInputConfig failed.";

/// Always false.
bool LogFailure(const std::string& sReason) {
    LogWithLevel(LogLevel_Error, "%s %s\n", k_pchFailed, sReason.c_str());
    return false;
}

} // namespace

EVRInputError CVRInputContext::SetXrInputConfig(const CVRMsg_Input_SetXrInputConfig& request) {
    const std::string sAppKey = m_pClient->GetAppKey();
    const std::string sFolder = JoinPath(PathRegistry_GetConfigPath(), "openxr");
    if (!CreateDirectoryRecursive(sFolder)) {
        LogFailure("Unable to create OpenXR binding path " + sFolder);
        return VRInputError_IPCError;
    }

    Lock lock(m_mutex);
    if (!request.has_action_manifest_path()) {
        LogInfo("[OpenXR] No manifest. Clearing input data: %s.\n", sAppKey.c_str());
        ClearOpenXrInput();
        return VRInputError_None;
    }

    // Despite its name, the field holds the manifest's text.
    ManifestSource_t source{.sUrl = GetManifestSource().sUrl,
                            .sOpenXrText = request.action_manifest_path()};
    SetManifestSource(source);
    m_pManifest = ReadManifest().pManifest;
    Json::Value manifest;
    if (!m_pManifest || Json_ParseString(source.sOpenXrText, manifest) != JsonResult_Ok) {
        LogFailure("Failed to load manifest provided by SetXrInputConfig: " + sAppKey + ".");
        ClearOpenXrInput();
        return VRInputError_InvalidParam;
    }

    RemoveAllBindings();
    uint32_t unAccepted = 0;
    for (const std::string& sText : request.binding_json())
        unAccepted += AddOpenXrBinding(sText, sFolder, unAccepted, manifest, source);
    LogInfo("[OpenXR] SetXrInputConfig: Loading %d bindings into context.\n", unAccepted);

    // As the manifest's defaults the files are found, remapped and overridden like any others.
    source.sOpenXrText = Json_ToStyledString(manifest);
    SetManifestSource(std::move(source));
    m_pManifest = ReadManifest().pManifest;
    PublishChange(GetBindingsChecksum(), false);
    LoadAllBindings();
    WaitForLoads(lock, k_pchFailed);
    return VRInputError_None;
}

void CVRInputContext::ClearOpenXrInput() {
    RemoveAllBindings();
    SetManifestSource({.sUrl = GetManifestSource().sUrl});
    ReadManifest(); // So that the cache forgets the old one.
    m_pManifest = nullptr;
    PublishChange();
}

bool CVRInputContext::AddOpenXrBinding(const std::string& sText, const std::string& sFolder,
                                       uint32_t unNumber, Json::Value& manifest,
                                       ManifestSource_t& source) {
    BindingFileOption_t binding{.sAppKey = m_pClient->GetAppKey()};
    std::string sError;
    if (Json_ParseString(sText, binding.document, &sError) != JsonResult_Ok)
        return LogFailure("Failed to JSON parse the provided binding: " + sError);

    const std::string sType = JsonGetString(binding.document, "controller_type");
    if (sType.empty())
        return LogFailure("Empty controller_type in provided binding");
    const ControllerTypePtr pType = m_server.GetControllerTypes().Find(sType);
    if (!pType)
        return LogFailure("Unable to find input profile for " + sType);
    if (!binding.config.ParseJson(binding.document, pType->inputProfile, *m_pManifest,
                                  TrackedControllerRole_RightHand, &sError)) {
        return LogFailure("Unable to parse binding for controller type " + sType + ": " + sError);
    }

    const std::string sName =
        GetBindingFileName(binding.sAppKey, FormatString("%s_%u_binding", sType.c_str(), unNumber));
    const std::string sPath = JoinPath(sFolder, sName);
    if (sName.empty() || !WriteStringToFileAtomic(sPath, sText))
        return LogFailure("Unable to write OpenXR binding to " + sPath);

    if (std::string sProfile = JsonGetString(binding.document, "interaction_profile");
        !sProfile.empty())
        source.interactionProfiles.insert(std::move(sProfile));
    else
        LogFailure("No 'interaction_profile' found in binding");

    Json::Value& defaults = JsonMakeMember(manifest, "default_bindings");
    defaults = Json::Value(JsonAsArray(defaults));
    Json::Value& entry = defaults.append(Json::objectValue);
    entry["controller_type"] = sType;
    entry["binding_url"] = sPath;
    LogInfo("[OpenXR] SetXrInputConfig: Created default binding for app '%s'. Controller type "
            "'%s': %s\n",
            binding.sAppKey.c_str(), sType.c_str(), sPath.c_str());

    binding.sControllerType = pType->sControllerType;
    binding.sUrl = MakeAbsoluteUrl(sPath, {});
    binding.sText = sText;
    binding.eSaveType = CraftyardSaveType_Developer;
    UseBinding(m_bindings[pType->sControllerType], std::move(binding), true);
    return true;
}
