#include "trackhub/input/web/webinput.h"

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
        if (bSuccess)
            m_owner.m_server.SetCurrentBinding(binding.sAppKey, binding.sControllerType,
                                               binding.sUrl);
        Answer({}, bSuccess);
    }

private:
    void Answer(Json::Value reply, bool bSuccess) {
        reply["success"] = bSuccess;
        m_owner.m_mailbox.SendReply(m_request, std::move(reply));
        m_bAnswered = true;
    }

    CWebInput& m_owner;
    const Json::Value m_request;
    std::atomic<bool> m_bAnswered = false;
};

bool CWebInput::Init() {
    static constexpr std::pair<const char*, void (CWebInput::*)(const Json::Value&)> k_handlers[] =
        {
            {"vr_input_get_state", &CWebInput::OnGetState},
            {"vr_input_get_actions", &CWebInput::OnGetActions},
            {"vr_input_select_config", &CWebInput::OnSelectConfig},
        };
    if (m_mailbox.Register("web_input") != vr::VRMailboxError_None)
        return false;
    for (const auto& [pchType, pfnHandler] : k_handlers)
        m_mailbox.RegisterHandler(pchType, std::bind_front(pfnHandler, this));
    return true;
}

void CWebInput::RunFrame() {
    m_mailbox.PumpMessages();
    m_pending.remove_if(std::mem_fn(&CPendingRequest::IsAnswered));
}

CraftyardCallbackPtr CWebInput::Await(const Json::Value& request) {
    return m_pending.emplace_back(std::make_shared<CPendingRequest>(*this, request));
}

void CWebInput::OnGetState(const Json::Value& request) {
    const CControllerTypes& types = m_server.GetControllerTypes();
    Json::Value reply;
    reply["devices"] = GetInputDevicesJson(m_server.GetServices(), m_server.GetDevices(), types);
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
    reply["success"] = manifest.pManifest != nullptr;
    if (manifest.pManifest) {
        Json_ParseString(manifest.sText, reply["action_manifest"]);
        reply["legacy"] = manifest.IsLegacy();

        const CBindingSelector& selector = m_server.GetSelector();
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

void CWebInput::OnSelectConfig(const Json::Value& request) {
    m_server.GetTasks().SelectBindingConfig(
        JsonGetString(request, "app_key"), JsonGetString(request, "controller_type"),
        JsonGetString(request, "url"), SelectBindingReason_UserChoice, Await(request));
}
