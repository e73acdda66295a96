/*
 * Asks the server for the action manifest and the binding documents, and keeps both in parsed
 * form. Fetch does this once per change of files; FitToDevices can then be repeated on the same
 * documents whenever devices or the dominant hand change, without asking the server again.
 */
#include "appcore/input/bindingfiles.h"

#include "appcore/connection/appcore.h"
#include "generated_proto/vr_input_messages.pb.h"
#include "vrcommon/input/inputpaths.h"
#include "vrcommon/resources/localizationindex.h"
#include "vrcore/json.h"
#include "vrcore/log.h"
#include "vrcore/paths.h"

namespace {

using Response_t = CVRMsg_Input_GetActionBindingsResponse;

std::string GetType(const Json::Value& document) {
    return JsonGetString(document, "controller_type");
}

std::optional<CInputActionManifest> ParseManifest(const Response_t& response,
                                                  const std::string& sLanguage) {
    // A response without a manifest is an ordinary case and is not logged, unlike one whose
    // manifest cannot be parsed.
    if (!response.has_action_manifest_json() || !response.has_action_manifest_path())
        return std::nullopt;
    Json::Value root;
    std::string sError;
    CInputActionManifest manifest;
    // Either step may fail, and both report through the same string, which the log line below
    // prints.
    if (Json_ParseString(response.action_manifest_json(), root, &sError) == JsonResult_Ok &&
        manifest.LoadFromJson(root, StripFilename(response.action_manifest_path()),
                              GetLocaleCodeForLanguage(sLanguage), &sError)) {
        return manifest;
    }
    LogWithLevel(LogLevel_Error, "[Input] Unable to parse action manifest %s: %s\n",
                 response.action_manifest_path().c_str(), sError.c_str());
    return std::nullopt;
}

} // namespace

std::optional<CBindingFiles> CBindingFiles::Fetch(const InputServices_t& services) {
    const auto response = services.connection.SendMessageAndWait<VRMsg_Input_GetActionBindings>({});
    // Nothing is returned only when there is no answer, which makes the caller try again later. An
    // answer without a usable manifest still gives an object, and counts as fetched.
    if (!response) {
        LogWithLevel(LogLevel_Warning,
                     "[Input] The server did not answer the request for bindings\n");
        return std::nullopt;
    }
    // Not a reason to stop: whatever manifest and documents the response does hold are still
    // taken.
    if (response->load_result() == Response_t::LoadResult_Failed)
        LogInfo("[Input] A binding file failed to load, or there is none\n");

    CBindingFiles files;
    files.m_manifest = ParseManifest(*response, services.connection.GetLanguage());
    for (const std::string& sText : response->binding_json()) {
        // A text that is not valid JSON is left out without a log line, and the others are kept.
        Json::Value document;
        if (Json_ParseString(sText, document) == JsonResult_Ok)
            files.m_documents.push_back(std::move(document));
    }
    return files;
}

std::vector<CActionBindingConfig>
CBindingFiles::FitToDevices(const InputServices_t& services,
                            vr::ETrackedControllerRole eDominantHand) const {
    std::vector<CActionBindingConfig> configs;
    for (const Json::Value& document : m_documents) {
        CActionBindingConfig config;
        std::string sError;
        // Taking the manifest's value throws if there is none, so callers must check GetManifest
        // first, as BuildEngine does. A document that does not fit is logged and costs only its
        // own bindings.
        if (config.ParseJson(document, services.GetInputProfile(GetType(document)),
                             m_manifest.value(), eDominantHand, &sError)) {
            configs.push_back(std::move(config));
        } else {
            LogWithLevel(LogLevel_Error, "[Input] Unable to parse the binding for %s: %s\n",
                         GetType(document).c_str(), sError.c_str());
        }
    }
    return configs;
}

const Json::Value& CBindingFiles::FindDocument(const std::string& sDevicePath) const {
    const auto found = std::ranges::find_if(m_documents, [&](const Json::Value& document) {
        return IsDeviceOfControllerType(sDevicePath, GetType(document));
    });
    // The first match wins. The reference points into this object's documents, or to the shared
    // null value, so it must not be kept once the files are replaced.
    return found != m_documents.end() ? *found : Json::Value::nullSingleton();
}
