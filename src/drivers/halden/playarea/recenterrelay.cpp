#include "recenterrelay.h"

#include "vrcommon/sharedstate/fademessages.h"

#include "vrcore/json.h"
#include "vrcore/log.h"

void CRecenterRelay::OnRecenterRequested() {
    LogInfo("OVR runtime requested recenter\n");
    m_session.UseSession([](const LibOvrApi_t& api, OvrSession_t session) {
        api.ovr_ClearShouldRecenterFlag(session);
    });

    if (!m_mailbox.IsRegistered()) {
        const vr::EVRMailboxError eError = m_mailbox.Register(k_pchMailboxName);
        if (eError != vr::VRMailboxError_None) {
            LogInfo("Failed to open oculus_hmd mailbox (%d)\n", int(eError));
            return;
        }
    }
    Json::Value message(Json::objectValue);
    message["type"] = k_pchMessageType;
    const vr::EVRMailboxError eError =
        m_mailbox.SendMessage(k_pchCompositorMailbox, Json_ToStyledString(message));
    if (eError != vr::VRMailboxError_None)
        LogInfo("Failed to send mailbox message (%d)\n", int(eError));
}
