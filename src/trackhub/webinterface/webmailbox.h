#pragma once

#include "vrcommon/mailbox/vrmailbox.h"
#include "vrcommon/mailbox/vrmailboxserver.h"

class CConnectionThread;

/// The web interface's own mailbox, through which pages and programs ask to hear of other
/// mailboxes, and the way in for clients that send without a mailbox.
class CWebMailbox {
public:
    explicit CWebMailbox(CVRMailboxServer& registry) : m_registry(registry) {}

    // For one thread.
    bool Init();
    void RunFrame() { m_mailbox.PumpMessages(); }
    void Shutdown() { m_mailbox.Unregister(); }

    void RegisterHandlers(CConnectionThread& connection);

private:
    void OnRegistrationNotificationRequest(const Json::Value& request);
    void OnUnavailableNotificationRequest(const Json::Value& request);

    CVRMailboxServer& m_registry;
    CVRMailbox m_mailbox;
};
