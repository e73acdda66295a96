#pragma once

#include "os/event.h"
#include "tandril/mailbox.h"

#include <array>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

class CVRMailboxServer;

/// A mailbox in the registry whose messages go straight on to a sink, on a thread of its own,
/// as they arrive: for a mailbox that lives at the far end of a WebSocket.
class CMailboxForwarder {
public:
    using Sink = std::function<void(const std::string& sText)>;

    CMailboxForwarder(CVRMailboxServer& registry, Sink sink)
        : m_registry(registry), m_sink(std::move(sink)) {}
    ~CMailboxForwarder();
    CMailboxForwarder(const CMailboxForwarder&) = delete;
    CMailboxForwarder& operator=(const CMailboxForwarder&) = delete;

    vr::EVRMailboxError Register(const std::string& sName);

    const std::string& GetName() const { return m_sName; }
    const std::string& GetUniqueName() const { return m_sUniqueName; }
    vr::MailboxHandle_t GetHandle() const { return m_ulHandle; }

private:
    void Forward();
    void DeliverWaiting();

    CVRMailboxServer& m_registry;
    const Sink m_sink;
    std::string m_sName;
    std::string m_sUniqueName;
    vr::MailboxHandle_t m_ulHandle = vr::k_ulInvalidMailbox;
    os::CEvent* m_pArrival = nullptr; ///< The registry's.
    std::atomic<bool> m_bStopping = false;
    std::vector<char> m_buffer = std::vector<char>(4096);
    std::thread m_thread;
};
