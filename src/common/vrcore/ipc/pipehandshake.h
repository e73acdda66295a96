#pragma once

#include "vrcore/ipc/pipestream.h"

#include <list>

// A client opens with its EPipeHandshakeType, and the server admits it by answering with its own
// process id. Each end refuses a peer of another user. Failures are logged here.

enum class EPipeHandshakeType : uint32_t {
    AppContainer = 0,
    Ordinary = 1,
};

/// The client's side. "Not found" when nobody listens, a time-out when the server did not answer
/// within the connect's time.
os::CResult<std::shared_ptr<CPipeStream>> ConnectPipeStream(const std::string& sPipeName);

/// The server's side. Handshakes run side by side, so a client that stalls delays nobody else.
class CPipeAcceptor {
public:
    CPipeAcceptor(os::CLocalListener listener, std::string sPipeName)
        : m_listener(std::move(listener)), m_sPipeName(std::move(sPipeName)) {}

    /// The next client to be admitted. Any error but a time-out is the listener's own.
    os::CResult<std::shared_ptr<CPipeStream>> Accept(os::CDeadline deadline);

    /// Makes Accept fail with ECANCELED. Any thread may call this.
    void Shutdown() { m_listener.Shutdown(); }

private:
    struct PendingClient_t {
        os::CLocalSocket socket;
        uint32_t unProcessId;
        os::CDeadline deadline;
        EPipeHandshakeType eType{};
        size_t unTypeBytesRead = 0;
    };
    enum class EProgress { Waiting, Admitted, Dropped };

    os::CStatus TakeNewClient();
    std::shared_ptr<CPipeStream> AdvanceHandshakes();
    EProgress Advance(PendingClient_t& client) const;
    bool Admit(PendingClient_t& client) const;
    void WaitForActivity(os::CDeadline deadline) const;

    os::CLocalListener m_listener;
    const std::string m_sPipeName;
    std::list<PendingClient_t> m_pending; ///< Oldest first.
};
