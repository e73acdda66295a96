/*
 * Serves the web pages' input requests, which arrive as JSON messages in the "web_input" mailbox.
 * RunFrame pumps the mailbox and each message goes to the handler registered for its type. State
 * and action queries are answered on the spot, while selecting, querying, saving and deleting
 * bindings go to the task manager with a CPendingRequest as callback. That object keeps a copy of
 * the request, sends the reply when the result comes in, and is dropped from m_pending by a later
 * pass of RunFrame or the same one.
 */
#include "trackhub/input/web/webinput.h"

#include "trackhub/input/bindings/vrinputcontext.h"
#include "trackhub/input/vrinputserver.h"
#include "trackhub/input/web/devicereport.h"
#include "vrcommon/names/enumnames.h"
#include "vrcore/json.h"

/// Answers one request from the store worker's thread.
class CWebInput::CPendingRequest final : public IVRInputCraftyardCallback {
public:
    CPendingRequest(CWebInput& owner, Json::Value request)
        : m_owner(owner), m_request(std::move(request)) {}

    bool IsAnswered() const { return m_bAnswered; }

    void OnSelectConfigComplete(const BindingFileOption_t& binding, ESelectBindingReason,
                                bool bSuccess) override {
        // The choice is made current before the reply goes out, so a page that asks for the state
        // on receiving it doesn't get ahead of the change. A failed selection leaves the current
        // binding alone.
        if (bSuccess)
            m_owner.m_server.SetCurrentBinding(binding.sAppKey, binding.sControllerType,
                                               binding.sUrl);
        Answer({}, bSuccess);
    }

    /// Only what the editor saves as it goes is tried out at once; a binding saved to keep or
    /// to share waits until the user chooses it.
    /// The page hears of every saved file, whichever kind of save it was.
    void OnPendingFileSaved(const std::string& sPath, const BindingFileOption_t& binding) override {
        m_bFileSaved = true;
        if (binding.eSaveType == CraftyardSaveType_Autosave) {
            if (const auto pContext = m_owner.m_server.FindInputContext(binding.sAppKey))
                pContext->LoadTemporaryActionBindings(binding.sControllerType, sPath);
        }
        // This message is separate from the reply, which the request still awaits. It is sent only
        // if the request named a returnAddress.
        const std::string sReturnAddress = JsonGetString(m_request, "returnAddress");
        if (sReturnAddress.empty())
            return;
        Json::Value saved;
        saved["type"] = "pending_file_saved";
        saved["app_key"] = binding.sAppKey;
        saved["cache_path"] = sPath;
        saved["controller_type"] = binding.sControllerType;
        m_owner.m_mailbox.SendJsonMessage(sReturnAddress, saved);
    }

    /// For a save that starts no upload.
    void AnswerSave() { Answer({}, m_bFileSaved); }

    void OnUploadComplete(const std::string& sItemUrl, bool bSuccess) override {
        Json::Value reply;
        reply["url"] = sItemUrl;
        Answer(std::move(reply), bSuccess);
    }

    void OnQueryResults(const std::vector<BindingQueryResult_t>& results, bool bSuccess) override {
        Json::Value reply;
        // Set to an array first, so that a query without results returns an empty list.
        Json::Value& configs = reply["configs"] = Json::arrayValue;
        for (const BindingQueryResult_t& result : results) {
            Json::Value& config = configs.append(Json::objectValue);
            config["url"] = result.sUrl;
            config["name"] = result.sName;
            config["description"] = result.sDescription;
            config["controller_type"] = result.sControllerType;
            config["update_time"] = result.unUpdateTime;
            config["save_type"] = int32_t(result.eSaveType);
            config["action_manifest_version"] = result.unActionManifestVersion;
            // The owner's 64-bit number goes out as text. A script that reads numbers as doubles
            // would turn 9007199254740993 into 9007199254740992.
            config["owner"] = std::to_string(result.ulOwner);
            config["seconds_played"] = result.ulSecondsPlayed;
            config["seconds_played_in_period"] = result.ulSecondsPlayedInPeriod;
            config["owned"] = result.bOwned;
        }
        Answer(std::move(reply), bSuccess);
    }

    void OnDeleteComplete(const std::string&, bool bSuccess) override { Answer({}, bSuccess); }

private:
    // Each kind of completion ends here. An empty reply is a null value, which becomes an object
    // when "success" is set.
    void Answer(Json::Value reply, bool bSuccess) {
        reply["success"] = bSuccess;
        m_owner.m_mailbox.SendReply(m_request, std::move(reply));
        // Set last, because from then on RunFrame on the main thread may remove the request from
        // m_pending.
        m_bAnswered = true;
    }

    CWebInput& m_owner;
    // A copy, as the answer can come long after the handler that received the message has
    // returned.
    const Json::Value m_request;
    bool m_bFileSaved = false;
    // Atomic because the store worker's thread sets it while the main thread reads it in RunFrame.
    std::atomic<bool> m_bAnswered = false;
};

bool CWebInput::Init() {
    static constexpr std::pair<const char*, void (CWebInput::*)(const Json::Value&)> k_handlers[] =
        {
            {"vr_input_get_state", &CWebInput::OnGetState},
            {"vr_input_get_actions", &CWebInput::OnGetActions},
            {"vr_input_select_config", &CWebInput::OnSelectConfig},
            {"vr_input_query_configs", &CWebInput::OnQueryConfigs},
            {"vr_input_save_config", &CWebInput::OnSaveConfig},
            {"vr_input_delete_config", &CWebInput::OnDeleteConfig},
        };
    // No handlers are registered when the mailbox can't be had, and the failure makes the server's
    // Init fail too.
    if (m_mailbox.Register("web_input") != vr::VRMailboxError_None)
        return false;
    for (const auto& [pchType, pfnHandler] : k_handlers)
        m_mailbox.RegisterHandler(pchType, std::bind_front(pfnHandler, this));
    return true;
}

void CWebInput::RunFrame() {
    m_mailbox.PumpMessages();
    // Runs after the pump, so a request answered inside its own handler is removed in the same
    // frame.
    m_pending.remove_if(std::mem_fn(&CPendingRequest::IsAnswered));
}

// Adds the request to m_pending and hands it out as the callback for a task. The entry stays until
// it has been answered, so whoever receives the callback has to complete it in every case,
// failures included.
CraftyardCallbackPtr CWebInput::Await(const Json::Value& request) {
    return m_pending.emplace_back(std::make_shared<CPendingRequest>(*this, request));
}

void CWebInput::OnGetState(const Json::Value& request) {
    const CControllerTypes& types = m_server.GetControllerTypes();
    Json::Value reply;
    reply["devices"] = GetInputDevicesJson(m_server.GetServices(), m_server.GetDevices(), types);
    // Maps the types that have simulation settings to their device class. It is set to an object
    // first, so it is there even when no type qualifies.
    Json::Value& simulatable = reply["simulatable_controller_types"] = Json::objectValue;
    for (const ControllerTypePtr& pType : types.GetAll()) {
        reply["controller_types"].append(pType->inputProfile);
        if (pType->bHasSimulationSettings)
            simulatable[pType->sControllerType] = ETrackedDeviceClassToString(pType->eClass);
    }
    m_mailbox.SendReply(request, std::move(reply));
}

void CWebInput::OnGetActions(const Json::Value& request) {
    const std::string sAppKey = JsonGetString(request, "app_key");
    const LoadedManifest_t manifest = m_server.GetManifests().GetManifest(sAppKey);
    Json::Value reply;
    // Without a manifest the reply carries success as false and nothing else.
    reply["success"] = manifest.pManifest != nullptr;
    if (manifest.pManifest) {
        Json_ParseString(manifest.sText, reply["action_manifest"]);
        reply["legacy"] = manifest.IsLegacy();

        const CBindingSelector& selector = m_server.GetSelector();
        // Covers every controller type the server knows, whether or not such a device is present,
        // so the page can show bindings for hardware that isn't connected.
        for (const ControllerTypePtr& pType : m_server.GetControllerTypes().GetAll()) {
            const std::string& sType = pType->sControllerType;
            Json::Value& urls = reply["bindings"][sType];
            urls["current_binding_url"] = selector.SelectBindingUrl(sAppKey, sType).sUrl;
            urls["previous_binding_url"] =
                selector.GetPreviousBindingUrl(sAppKey, sType, manifest.pManifest->GetCategory());
        }
    }
    m_mailbox.SendReply(request, std::move(reply));
}

// The reply is sent by OnSelectConfigComplete, which also makes the binding current.
void CWebInput::OnSelectConfig(const Json::Value& request) {
    m_server.GetTasks().SelectBindingConfig(
        JsonGetString(request, "app_key"), JsonGetString(request, "controller_type"),
        JsonGetString(request, "url"), SelectBindingReason_UserChoice, Await(request));
}

void CWebInput::OnQueryConfigs(const Json::Value& request) {
    m_server.GetTasks().QueryAppBindings(JsonGetString(request, "app_key"),
                                         JsonGetString(request, "controller_type"), Await(request));
}

void CWebInput::OnSaveConfig(const Json::Value& request) {
    BindingFileOption_t binding{.sAppKey = JsonGetString(request, "app_key"),
                                .document = JsonGetObject(request, "binding")};
    // The request's app key replaces whatever the document holds, so the two agree. This must come
    // before sText is made, or the saved text would carry the old key. The controller type goes
    // the other way and is taken from the document.
    binding.document["app_key"] = binding.sAppKey;
    binding.sControllerType = JsonGetString(binding.document, "controller_type");
    binding.sText = Json_ToStyledString(binding.document);
    // A request without a save_type is treated as a local file.
    binding.eSaveType =
        CraftyardSaveType(JsonGetInt32(request, "save_type", CraftyardSaveType_LocalFile));

    // Made before the checks, so that every way out of this method has a pending request to
    // answer.
    const CraftyardCallbackPtr pCallback = Await(request);
    const ManifestPtr pManifest = m_server.GetManifests().GetManifest(binding.sAppKey).pManifest;
    const Json::Value profile =
        m_server.GetControllerTypes().GetInputProfileForControllerType(binding.sControllerType);
    std::string sError;
    if (!pManifest) {
        LogWithLevel(LogLevel_Error,
                     "[Craftyard] Cannot save binding to craftyard because we don't have an action "
                     "manifest for app: %s\n",
                     binding.sAppKey.c_str());
    } else if (!binding.config.ParseJson(binding.document, profile, *pManifest,
                                         vr::TrackedControllerRole_RightHand, &sError)) {
        // The binding is parsed against the manifest and the controller's profile before it
        // reaches SaveBinding, so one that doesn't parse never gets to the task manager.
        LogWithLevel(LogLevel_Error, "[Craftyard] Cannot save binding: %s\n", sError.c_str());
    } else if (m_server.GetTasks().SaveBinding(std::move(binding), pManifest->GetCategory(),
                                               pCallback)) {
        // An upload is under way and OnUploadComplete will send the reply. Answering here as well
        // would send two.
        return;
    }
    // The last entry is the one Await has just added. This point is reached after a refusal, and
    // also when SaveBinding returns false because the save needs no upload.
    m_pending.back()->AnswerSave();
}

void CWebInput::OnDeleteConfig(const Json::Value& request) {
    m_server.GetTasks().DeleteBindingConfig(JsonGetString(request, "url"), Await(request));
}
