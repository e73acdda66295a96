/*
 * Answers the input requests that applications send over their connections: action manifest paths,
 * OpenXR input configuration, action bindings and remapped component paths. RegisterHandlers ties
 * each message type to a short lambda, which passes the work to the client's input context or to
 * one of the helper functions and, for the helpers, puts the resulting error code into the
 * response. The two helpers that set up an application's input refuse a client that has no input
 * context or an empty app key.
 */
#include "trackhub/input/vrinputserver.h"

#include "generated_proto/vr_input_messages.pb.h"
#include "trackhub/input/bindings/vrinputcontext.h"
#include "vrcore/files.h"
#include "vrcore/ipc/connectionthread.h"
#include "vrcore/paths.h"
#include "vrcore/strings.h"

using namespace vr;

namespace {

EVRInputError SetActionManifestPath(IInputHost& host, const CAppCoreContext& client,
                                    const std::string& sPath) {
    const std::string sAppKey = client.GetAppKey();
    // Logs the reason and hands the error back, so that each refusal is a single return. The
    // reason brings its own punctuation, because the format puts it straight after the closing
    // bracket.
    const auto Refuse = [&](EVRInputError eError, const std::string& sReason) {
        LogWithLevel(LogLevel_Error, "[Input] SetActionManifestPath failed. From %s (%s)%s\n",
                     client.GetName().c_str(), sAppKey.c_str(), sReason.c_str());
        return eError;
    };
    const auto pContext = client.GetInputContext();
    if (!pContext || sAppKey.empty())
        return Refuse(VRInputError_NoData, ", not a real app");
    // An empty path stays an empty URL, so the one test that follows refuses both a missing path
    // and one for which no URL comes back.
    const std::string sUrl = sPath.empty() ? "" : MakeAbsoluteUrl(sPath, {});
    if (sUrl.empty())
        return Refuse(VRInputError_InvalidParam, ", no manifest path provided.");

    const std::string sConfigured = host.GetRegisteredInput(sAppKey).sActionManifestUrl;
    // While the registered manifest is not on disk, the application's own path is taken without a
    // comparison. Once that file exists it has priority, and a call that names another URL gets a
    // mismatch error.
    if (!FileExists(FileUrlToPath(sConfigured))) {
        LogInfo("[Input] SetActionManifestPath: Remembering call from %s: %s\n", sAppKey.c_str(),
                sUrl.c_str());
        return pContext->SetActionManifestPath(sUrl);
    }
    // Case is ignored, so "Game/Actions.json" and "game/actions.json" count as the same file. The
    // registered spelling, not the caller's, is what goes on to the context.
    if (!StringEqualsIgnoreCase(sUrl, sConfigured)) {
        return Refuse(VRInputError_MismatchedActionManifest,
                      ": provided URL " + sUrl + " does not match configured URL " + sConfigured);
    }
    LogInfo("[Input] SetActionManifest: From %s: Using configured URL %s\n", sAppKey.c_str(),
            sConfigured.c_str());
    return pContext->SetActionManifestPath(sConfigured);
}

EVRInputError SetXrInputConfig(const CAppCoreContext& client,
                               const CVRMsg_Input_SetXrInputConfig& request) {
    if (const auto pContext = client.GetInputContext(); pContext && !client.GetAppKey().empty())
        return pContext->SetXrInputConfig(request);
    LogWithLevel(LogLevel_Error,
                 "[OpenXR] SetXrInputConfig failed. From %s, which isn't a real app\n",
                 client.GetName().c_str());
    return VRInputError_NoData;
}

EVRInputError GetOriginalComponentPath(const CControllerTypes& types,
                                       const CVRMsg_Input_GetOriginalComponentPath& request,
                                       CVRMsg_Input_GetOriginalComponentPathResponse& response) {
    // All three fields are required; a field that is present but empty passes this test and is
    // left to the lookups.
    if (!request.has_original_controller_type() || !request.has_controller_type() ||
        !request.has_component_path()) {
        LogWithLevel(LogLevel_Error,
                     "[Input] GetOriginalComponentPath: Missing data in request.\n");
        return VRInputError_NoData;
    }
    // The layout belongs to the type in controller_type and is picked by original_controller_type.
    // Swapping the two would ask for a different mapping.
    const ControllerTypePtr pType = types.Find(request.controller_type());
    const RemappingLayout_t* pLayout =
        pType ? pType->FindRemappingFrom(request.original_controller_type()) : nullptr;
    if (!pLayout) {
        LogWithLevel(LogLevel_Warning,
                     "[Input] GetOriginalComponentPath: No remapping for types '%s' to '%s'.\n",
                     request.original_controller_type().c_str(), request.controller_type().c_str());
        return VRInputError_NoData;
    }
    const std::string& sPath = request.component_path();
    // With a rule from "/input/a" to "/input/x", a request for "/input/a" is answered with
    // "/input/x", while "/input/b", which no rule names, comes back unchanged and without an
    // error. The whole path must match exactly, and the first matching rule counts.
    const auto rule =
        std::ranges::find(pLayout->remappings, sPath, &ComponentRemapping_t::sFromPath);
    response.set_original_component_path(rule == pLayout->remappings.end() ? sPath : rule->sToPath);
    return VRInputError_None;
}

} // namespace

// The lambdas return true even when a helper refuses the request; the outcome travels in the
// response's error field. Those that capture this need the server to outlive their use by the
// connection.
void CVRInputServer::RegisterHandlers(CConnectionThread& connection) {
    // Clients put the names of origins together themselves.
    connection.RegisterHandler<VRMsg_Input_GetOriginLocalizedName>(
        [](auto&, const auto&, auto&) { return true; });
    connection.RegisterHandler<VRMsg_Input_GetActionBindings, CAppCoreContext>(
        [](auto& client, const auto&, auto& response) {
            // Without an input context the response goes back unfilled.
            if (const auto pContext = client.GetInputContext())
                pContext->GetActionBindings(response);
            return true;
        });
    connection.RegisterHandler<VRMsg_Input_SetActionManifestPath, CAppCoreContext>(
        [this](auto& client, const auto& request, auto& response) {
            response.set_error(
                SetActionManifestPath(m_services.host, client, request.action_manifest_path()));
            return true;
        });
    connection.RegisterHandler<VRMsg_Input_SetXrInputConfig, CAppCoreContext>(
        [](auto& client, const auto& request, auto& response) {
            response.set_error(SetXrInputConfig(client, request));
            return true;
        });
    connection.RegisterHandler<VRMsg_Input_GetOriginalComponentPath>(
        [this](auto&, const auto& request, auto& response) {
            response.set_error(GetOriginalComponentPath(m_types, request, response));
            return true;
        });
}
