#include "vrcore/ipc/pipehandshake.h"

#include "os/process.h"
#include "os/runfolder.h"
#include "os/slowdown.h"
#include "vrcore/logfloods.h"
#include "vrcore/systeminfo.h"

using namespace std::chrono_literals;

namespace {

/// A server that does not greet within them counts as not answering. A sanitizer slows the thread
/// that greets, which must not read as a stopped server. A busy server may take a while to greet,
/// so the greeting has the time of any transfer.
constexpr auto k_connectTimeout = 1s * os::k_nBuildSlowdown;
constexpr auto k_handshakeTimeout = CPipeStream::k_transferTimeout;

/// Beyond this many unfinished handshakes the oldest is dropped, which bounds their descriptors.
constexpr size_t k_unMostPendingClients = 64;

/// Which end the peer is. A server takes root's clients too, such as the helper service; a client
/// trusts only a server of its own user, or, in the helper service, of the user that it serves.
enum class EPeerRole { Server, Client };

std::optional<uint32_t> GetTrustedPeerProcessId(const os::CLocalSocket& socket,
                                                const std::string& sPipeName, EPeerRole ePeer) {
    const auto peer = socket.GetPeer();
    const bool bTrusted =
        peer && (peer->IsSameUser() ||
                 (ePeer == EPeerRole::Client ? peer->unUserId == 0
                                             : peer->unUserId == os::GetRunFolderUser()));
    if (bTrusted)
        return peer->unProcessId;
    // A stranger may knock again and again: the log holds the first on each pipe, then the count.
    static CLogFloods s_refusals;
    s_refusals.ForKind(sPipeName).Log(
        LogLevel_Info, "Refusing the peer on pipe %s because it belongs to another user",
        sPipeName.c_str());
    return std::nullopt;
}

/// A server that has not answered by the deadline counts as not answering.
os::CStatus GreetServer(os::CLocalSocket& socket, const std::string& sPipeName,
                        os::CDeadline deadline) {
    const auto eType =
        IsAppContainerProcess() ? EPipeHandshakeType::AppContainer : EPipeHandshakeType::Ordinary;
    if (const auto sent = socket.Send(std::as_bytes(std::span(&eType, 1)), deadline); !sent) {
        LogInfo("Failed to write app container status to pipe %s after connecting because %s\n",
                sPipeName.c_str(), sent.Error().Text().c_str());
        return sent.Error();
    }
    LogInfo("Client (%s) app container state: %d", sPipeName.c_str(), static_cast<int>(eType));

    std::array<std::byte, sizeof(uint32_t)> serverProcessId;
    if (const auto received = socket.ReceiveAll(serverProcessId, deadline); !received) {
        LogInfo("Unable to read pid from pipe %s after connecting because %s\n", sPipeName.c_str(),
                received.Error().Text().c_str());
        return received.Error();
    }
    return {};
}

} // namespace

os::CResult<std::shared_ptr<CPipeStream>> ConnectPipeStream(const std::string& sPipeName) {
    // A stopped server's queue still takes clients: only its greeting tells that it answers.
    auto socket = os::CLocalSocket::Connect(sPipeName, k_connectTimeout);
    if (!socket) {
        LogInfo("Failed to connect to pipe %s because %s\n", sPipeName.c_str(),
                socket.Error().IsNotFound() ? "no one is listening at that name."
                                            : socket.Error().Text().c_str());
        return socket.Error();
    }
    const auto unProcessId = GetTrustedPeerProcessId(*socket, sPipeName, EPeerRole::Server);
    if (!unProcessId)
        return os::CError(EACCES);
    if (const auto greeted = GreetServer(*socket, sPipeName, k_handshakeTimeout); !greeted)
        return greeted.Error();
    return std::make_shared<CPipeStream>(*std::move(socket), *unProcessId,
                                         CPipeStream::EEnd::Client);
}

os::CResult<std::shared_ptr<CPipeStream>> CPipeAcceptor::Accept(os::CDeadline deadline) {
    if (const auto renewed = m_listener.KeepName(); renewed && *renewed) {
        LogInfo("Pipe %s listens again, since its file in the run folder had gone\n",
                m_sPipeName.c_str());
    }
    for (;;) {
        if (const auto status = TakeNewClient(); !status)
            return status.Error();
        if (auto pStream = AdvanceHandshakes())
            return pStream;
        if (deadline.HasPassed())
            return os::CError(ETIMEDOUT);
        WaitForActivity(deadline);
    }
}

os::CStatus CPipeAcceptor::TakeNewClient() {
    auto socket = m_listener.Accept(0s);
    if (!socket)
        return socket.Error().IsTimeout() ? os::CStatus() : socket.Error();

    if (const auto unProcessId = GetTrustedPeerProcessId(*socket, m_sPipeName, EPeerRole::Client))
        m_pending.push_back({*std::move(socket), *unProcessId, k_handshakeTimeout});
    if (m_pending.size() > k_unMostPendingClients)
        m_pending.front().deadline = 0s;
    return {};
}

std::shared_ptr<CPipeStream> CPipeAcceptor::AdvanceHandshakes() {
    std::shared_ptr<CPipeStream> pStream;
    for (auto it = m_pending.begin(); it != m_pending.end() && !pStream;) {
        const EProgress eProgress = Advance(*it);
        if (eProgress == EProgress::Admitted) {
            pStream = std::make_shared<CPipeStream>(std::move(it->socket), it->unProcessId,
                                                    CPipeStream::EEnd::Server);
        }
        it = eProgress == EProgress::Waiting ? std::next(it) : m_pending.erase(it);
    }
    return pStream;
}

CPipeAcceptor::EProgress CPipeAcceptor::Advance(PendingClient_t& client) const {
    const auto type = std::as_writable_bytes(std::span(&client.eType, 1));
    while (client.unTypeBytesRead < type.size()) {
        const auto received = client.socket.Receive(type.subspan(client.unTypeBytesRead), 0s);
        if (received) {
            client.unTypeBytesRead += *received;
        } else if (received.Error().IsTimeout() && !client.deadline.HasPassed()) {
            return EProgress::Waiting;
        } else {
            LogInfo("Unable to read client handshake type from pipe %s after connecting because "
                    "%s\n",
                    m_sPipeName.c_str(), received.Error().Text().c_str());
            return EProgress::Dropped;
        }
    }
    return Admit(client) ? EProgress::Admitted : EProgress::Dropped;
}

bool CPipeAcceptor::Admit(PendingClient_t& client) const {
    LogInfo("Connecting client (%s) app container status: %d\n", m_sPipeName.c_str(),
            static_cast<int>(client.eType));
    if (client.eType != EPipeHandshakeType::Ordinary &&
        client.eType != EPipeHandshakeType::AppContainer) {
        return false;
    }
    const uint32_t unProcessId = os::GetCurrentProcessId();
    const auto sent = client.socket.Send(std::as_bytes(std::span(&unProcessId, 1)), 0s);
    if (!sent) {
        LogInfo("Failed to write process id after connecting pipe %s because %s\n",
                m_sPipeName.c_str(), sent.Error().Text().c_str());
    }
    return static_cast<bool>(sent);
}

void CPipeAcceptor::WaitForActivity(os::CDeadline deadline) const {
    std::vector descriptors{m_listener.Descriptor().Get()};
    for (const PendingClient_t& client : m_pending) {
        descriptors.push_back(client.socket.Descriptor().Get());
        deadline = os::CDeadline::AtTicks(std::min(deadline.Ticks(), client.deadline.Ticks()));
    }
    os::WaitAnyReadable(descriptors, deadline);
}
