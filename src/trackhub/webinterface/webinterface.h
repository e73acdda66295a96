#pragma once

#include "trackhub/core/clients/clientlistener.h"
#include "trackhub/webinterface/weblogqueue.h"
#include "trackhub/webinterface/webmailbox.h"
#include "trackhub/webinterface/webservices.h"
#include "trackhub/webinterface/webthread.h"
#include "vrcommon/resources/localizationmanager.h"
#include "vrcommon/settings/settingsfiles.h"
#include "vrcommon/sharedstate/webserverstate.h"

#include <atomic>
#include <set>
#include <span>

/// What the web interface keeps for the rest of the system: its secret, its mailbox, the translated
/// texts, the folders of pages that clients have registered, and their forwarded log lines.
class CWebInterface final : public IClientListener {
public:
    explicit CWebInterface(WebServices_t services)
        : m_services(std::move(services)), m_registry(m_services.mailboxes), m_mailbox(m_registry) {
    }

    // For the main thread.
    vr::EVRInitError Init(std::span<const SettingsDriver_t> drivers);
    void RunFrame() { m_mailbox.RunFrame(); }
    /// Closes the HTTP server and its connections; the rest stays until Shutdown.
    void StopServing();
    void Shutdown();

    // Any thread may call the rest.
    void RegisterHandlers(CConnectionThread& connection);
    void OnClientDisconnected(const ClientPtr& pClient) override;

    /// Each is served for as long as its process is connected.
    std::vector<std::string> GetExternalRoots() const;
    CLocalizationManager& GetLocalization() { return m_localization; }

private:
    bool PublishSecret();
    void StartServing(std::span<const SettingsDriver_t> drivers);
    bool OnMsg_RegisterExternalWebRoot(uint32_t unProcessId, const std::string& sFolder);
    bool WaitForPage(const char* pchMailbox);

    const WebServices_t m_services;
    CVRMailboxServer& m_registry;
    CSharedBlock<WebServerState_t> m_state;
    uint64_t m_ulSecret = 0;
    CWebMailbox m_mailbox;
    CWebLogQueue m_logQueue;
    CLocalizationManager m_localization;

    mutable std::mutex m_mutex;
    std::set<std::pair<uint32_t, std::string>> m_externalRoots; ///< With their process.

    std::unique_ptr<CWebThread> m_pThread;
    std::atomic<CWebThread*> m_pServing = nullptr; ///< For connection threads.
};
