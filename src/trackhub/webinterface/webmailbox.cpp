/*
 * Registers the web server's mailbox and passes what arrives there on to the mailbox registry, as
 * requests to be told of a mailbox's registration or of unhandled messages. Client connections get
 * a separate handler that sends straight through the registry.
 */
#include "trackhub/webinterface/webmailbox.h"

#include "generated_proto/vr_session_messages.pb.h"
#include "vrcore/ipc/connectionthread.h"
#include "vrcore/json.h"

bool CWebMailbox::Init() {
    if (m_mailbox.Register("web_server_mailbox") != vr::VRMailboxError_None)
        return false;
    // Handlers are added only once the name is registered; they hold this object's address, so it
    // must not move or go away while they can be called.
    m_mailbox.RegisterHandler(
        "request_mailbox_registration_notification",
        std::bind_front(&CWebMailbox::OnRegistrationNotificationRequest, this));
    m_mailbox.RegisterHandler(
        "request_mailbox_unavailable_notification",
        std::bind_front(&CWebMailbox::OnUnavailableNotificationRequest, this));
    return true;
}

void CWebMailbox::RegisterHandlers(CConnectionThread& connection) {
    // The message goes out with the invalid mailbox as its sender. The handler returns true
    // whatever becomes of the send.
    connection.RegisterHandler<VRMsg_SendWebMessage>([this](auto&, const auto& request) {
        m_registry.SendMailboxMessage(vr::k_ulInvalidMailbox, request.destination().c_str(),
                                      request.message().c_str());
        return true;
    });
}

void CWebMailbox::OnRegistrationNotificationRequest(const Json::Value& request) {
    const std::string sName = JsonGetString(request, "mailbox_name");
    const std::string sReturnAddress = JsonGetString(request, "returnAddress");
    const int32_t nMessageId = JsonGetInt32(request, "message_id");
    // A request that lacks a name or return address, or whose id is 0, is dropped without an
    // answer.
    if (!sName.empty() && !sReturnAddress.empty() && nMessageId != 0)
        m_registry.RequestRegistrationNotification(sName, sReturnAddress, nMessageId);
}

void CWebMailbox::OnUnavailableNotificationRequest(const Json::Value& request) {
    const std::string sReturnAddress = JsonGetString(request, "returnAddress");
    if (!sReturnAddress.empty())
        m_registry.AddUnhandledMessageListener(sReturnAddress);
}
