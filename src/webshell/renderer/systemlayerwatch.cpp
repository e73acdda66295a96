#include "webshell/renderer/systemlayerwatch.h"

#include "vrcommon/sharedstate/fademessages.h"
#include "vrcore/json.h"
#include "vrcore/log.h"

namespace {

/// The server's mailbox that tells when another mailbox has been registered.
constexpr char k_pchWebServerMailbox[] = "web_server_mailbox";
constexpr char k_pchWatchMailbox[] = "webshell_systemlayer_watch";

} // namespace

bool CSystemLayerWatch::HasNewSystemLayer(uint32_t unCompositorPid, bool bHasSomethingToResend) {
    if (unCompositorPid != 0 && unCompositorPid != m_unCompositorPid) {
        m_unCompositorPid = unCompositorPid;
        if (bHasSomethingToResend)
            AskToBeTold();
    }
    if (!m_mailbox.IsRegistered())
        return false;
    m_mailbox.PumpMessages();
    if (!m_bTold)
        return false;
    m_mailbox.Unregister();
    m_bTold = false;
    return true;
}

void CSystemLayerWatch::AskToBeTold() {
    if (!m_mailbox.IsRegistered()) {
        if (const vr::EVRMailboxError eError = m_mailbox.Register(k_pchWatchMailbox)) {
            LogInfo("Unable to watch for the compositor's system layer (error %d)\n", eError);
            return;
        }
    }
    // Only the answer to the newest question counts: an older one may name the old compositor.
    const int32_t nRequest = ++m_nRequest;
    m_bTold = false;
    m_mailbox.RegisterHandler("mailbox_registered", [this, nRequest](const Json::Value& message) {
        if (JsonGetInt32(message, "message_id") == nRequest)
            m_bTold = true;
    });
    Json::Value request;
    request["type"] = "request_mailbox_registration_notification";
    request["mailbox_name"] = k_pchSystemLayerMailbox;
    request["returnAddress"] = m_mailbox.GetName();
    request["message_id"] = nRequest;
    m_mailbox.SendJsonMessage(k_pchWebServerMailbox, request);
}
