#pragma once

#include "trackhub/core/clients/clientlistener.h"
#include "trackhub/webinterface/weblogqueue.h"
#include "trackhub/webinterface/webmailbox.h"
#include "vrcommon/resources/localizationmanager.h"
#include "vrcommon/sharedstate/webserverstate.h"

#include <set>

/// What the web interface keeps for the rest of the system: its secret, its mailbox, the translated
/// texts, the folders of pages that clients have registered, and their forwarded log lines.
class CWebInterface final : public IClientListener {
public:
    explicit CWebInterface(CVRMailboxServer& mailboxes)
        : m_registry(mailboxes), m_mailbox(mailboxes) {}

    // For the main thread.
    vr::EVRInitError Init(const std::vector<std::string>& driverNames);
    void RunFrame() { m_mailbox.RunFrame(); }
    void Shutdown() { m_mailbox.Shutdown(); }

    // Any thread may call the rest.
    void RegisterHandlers(CConnectionThread& connection);
    void OnClientDisconnected(const ClientPtr& pClient) override;

    /// Each is served for as long as its process is connected.
    std::vector<std::string> GetExternalRoots() const;
    CWebLogQueue& GetLogQueue() { return m_logQueue; }
    CLocalizationManager& GetLocalization() { return m_localization; }

private:
    bool PublishSecret();
    bool OnMsg_RegisterExternalWebRoot(uint32_t unProcessId, const std::string& sFolder);
    bool WaitForPage(const char* pchMailbox);

    CVRMailboxServer& m_registry;
    CSharedBlock<WebServerState_t> m_state;
    CWebMailbox m_mailbox;
    CWebLogQueue m_logQueue;
    CLocalizationManager m_localization;

    mutable std::mutex m_mutex;
    std::set<std::pair<uint32_t, std::string>> m_externalRoots; ///< With their process.
};
