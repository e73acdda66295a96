#include "trackhub/webinterface/webpeers.h"

#include "vrcore/log.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <set>

namespace {

constexpr pid_t k_nNotLookedFor = 0;
constexpr pid_t k_nNotFound = -1; ///< Counted as a process of its own.
constexpr auto k_refusalLogInterval = std::chrono::seconds(10);

/// Written before the server reads the request, so that the connection holds no worker.
constexpr std::string_view k_svTooManyConnections =
    "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\nContent-Length: 38\r\n"
    "Connection: close\r\n\r\ntoo many connections from one process\n";
constexpr std::string_view k_svOtherUser =
    "HTTP/1.1 403 Forbidden\r\nContent-Type: text/plain\r\nContent-Length: 10\r\n"
    "Connection: close\r\n\r\nForbidden\n";

std::string AddressText(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof(text));
    return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}

} // namespace

void CWebPeers::Refresh() {
    // Any look that starts after this call sees this call's connection: the calls that arrive
    // during one look wait for it, and the first of them looks once for all.
    const uint64_t ulArrived = m_ulLooks.load();
    const std::scoped_lock look(m_lookMutex);
    if (m_ulLooks.load() > ulArrived)
        return;
    ++m_ulLooks;
    if (!m_diagnostics) {
        auto opened = os::CSocketDiagnostics::Open();
        if (!opened) {
            LogWithLevel(LogLevel_Error, "[Web] No socket diagnostics: %s\n",
                         opened.Error().Text().c_str());
            return;
        }
        m_diagnostics.emplace(*std::move(opened));
    }
    // The server's connections are its sockets to this port; only a look changes the list, so it
    // reads it without the lock.
    m_ownSockets = os::ListOwnSockets();
    Connections_t connections;
    std::map<ino_t, Key_t> keys;
    std::set<ino_t> otherSockets;
    for (const auto& [unInode, nDescriptor] : m_ownSockets) {
        if (m_otherSockets.contains(unInode)) {
            otherSockets.insert(unInode);
            continue;
        }
        // A connection keeps its addresses: only new sockets are asked for theirs.
        if (const auto known = m_keys.find(unInode); known != m_keys.end()) {
            if (const auto connection = m_connections.find(known->second);
                connection != m_connections.end()) {
                connections.insert(*connection);
                keys.insert(*known);
                continue;
            }
        }
        const std::optional<os::TcpSocket_t> socket = os::DescribeOwnSocket(nDescriptor);
        if (!socket || ntohs(socket->local.sin_port) != m_unPort ||
            socket->owner.unInode != unInode) {
            otherSockets.insert(unInode); // The listener, pipes, netlink: never a connection.
            continue;
        }
        const Key_t key{socket->remote.sin_addr.s_addr, socket->remote.sin_port};
        Connection_t connection{.unServerSocket = unInode};
        const auto peer = m_diagnostics->FindTcpSocket(socket->remote, socket->local);
        if (peer) {
            connection.unPeerSocket = peer->unInode;
            connection.peer.unUid = peer->unUid;
        }
        connections[key] = connection;
        keys[unInode] = key;
    }
    for (auto& [key, connection] : connections) {
        if (connection.peer.eVerdict == WebPeer_t::EVerdict::Unknown && connection.unPeerSocket)
            Judge(connections, key, connection);
    }
    SendTurnedAway();
    m_keys = std::move(keys);
    m_otherSockets = std::move(otherSockets);
    const std::scoped_lock lock(m_mutex);
    m_connections = std::move(connections);
}

void CWebPeers::Judge(Connections_t& connections, const Key_t& key, Connection_t& connection) {
    sockaddr_in address{.sin_family = AF_INET, .sin_port = key.second};
    address.sin_addr.s_addr = key.first;
    if (connection.peer.unUid != geteuid()) {
        // Its processes are not this user's to look at, so all of them count as one. The answer
        // and the end of the stream come before the request is read, which is then refused again,
        // unless the user holds too many connections for that.
        connection.peer.eVerdict = WebPeer_t::EVerdict::OtherUser;
        m_otherUserLines.Log(
            LogLevel_Warning,
            "[Web] Refused the connection from %s: the peer belongs to another user (%u)\n",
            AddressText(address).c_str(), connection.peer.unUid);
        const auto unHeld =
            static_cast<size_t>(std::ranges::count_if(connections, [&](const auto& entry) {
                return entry.second.peer.eVerdict == WebPeer_t::EVerdict::OtherUser &&
                       entry.second.peer.unUid == connection.peer.unUid;
            }));
        return TurnAway(connection, k_svOtherUser, unHeld > k_unMaxConnectionsPerProcess);
    }
    // Below the limit in all, no process can be above it: processes are looked for only when
    // there are that many connections.
    if (connections.size() > k_unMaxConnectionsPerProcess) {
        const pid_t nFound = m_processes.FindHolder(connection.unPeerSocket, connection.peer.unUid);
        connection.nHolder = nFound > 0 ? nFound : k_nNotFound;
        if (connection.nHolder != k_nNotFound &&
            CountHeldBy(connections, connection.nHolder) > k_unMaxConnectionsPerProcess) {
            connection.peer.eVerdict = WebPeer_t::EVerdict::TooManyConnections;
            // A process that goes on trying is logged once in a while, with the count.
            Refusals_t& refusals = m_refusals[connection.nHolder];
            ++refusals.unSinceLine;
            if (refusals.nextLine.HasPassed()) {
                LogWithLevel(LogLevel_Warning,
                             "[Web] Refused the connection from %s: its process %d holds %zu "
                             "already (%zu refused since the last line)\n",
                             AddressText(address).c_str(), connection.nHolder,
                             k_unMaxConnectionsPerProcess, refusals.unSinceLine);
                refusals = {.nextLine = os::CDeadline(k_refusalLogInterval)};
            }
            return TurnAway(connection, k_svTooManyConnections, true);
        }
    }
    connection.peer.eVerdict = WebPeer_t::EVerdict::Admitted;
}

size_t CWebPeers::CountHeldBy(Connections_t& connections, pid_t nHolder) {
    size_t unHeld = 0;
    for (auto& [key, connection] : connections) {
        if (connection.peer.eVerdict == WebPeer_t::EVerdict::TooManyConnections ||
            connection.peer.eVerdict == WebPeer_t::EVerdict::OtherUser)
            continue;
        // The walk that found this one saw every socket that was open before it.
        if (connection.nHolder == k_nNotLookedFor) {
            const pid_t nSeen = m_processes.FindSeenHolder(connection.unPeerSocket);
            connection.nHolder = nSeen > 0 ? nSeen : k_nNotFound;
        }
        unHeld += connection.nHolder == nHolder;
    }
    return unHeld;
}

void CWebPeers::TurnAway(const Connection_t& connection, std::string_view svResponse,
                         bool bFreeWorker) {
    m_turnedAway.push_back({connection.unServerSocket, svResponse, bFreeWorker});
}

void CWebPeers::SendTurnedAway() {
    if (m_turnedAway.empty())
        return;
    // The server gives no way to its descriptors, so each is found by the inode of its socket. It
    // stays the server's to close: once its reading side is shut, the server's read ends at once.
    for (const TurnedAway_t& turnedAway : std::exchange(m_turnedAway, {})) {
        // The server may have closed it meanwhile, and made another socket with its number.
        const auto found = m_ownSockets.find(turnedAway.unServerSocket);
        if (found == m_ownSockets.end() ||
            os::GetSocketInode(found->second) != turnedAway.unServerSocket)
            continue;
        [[maybe_unused]] const ssize_t nSent =
            send(found->second, turnedAway.svResponse.data(), turnedAway.svResponse.size(),
                 MSG_NOSIGNAL | MSG_DONTWAIT);
        shutdown(found->second, turnedAway.bFreeWorker ? SHUT_RDWR : SHUT_WR);
    }
}

std::optional<CWebPeers::Key_t> CWebPeers::MakeKey(std::string_view svRemoteAddress,
                                                   uint16_t unRemotePort) {
    in_addr address{};
    if (inet_pton(AF_INET, std::string(svRemoteAddress).c_str(), &address) != 1)
        return std::nullopt;
    return Key_t{address.s_addr, htons(unRemotePort)};
}

WebPeer_t CWebPeers::Find(std::string_view svRemoteAddress, uint16_t unRemotePort) {
    const std::optional<Key_t> key = MakeKey(svRemoteAddress, unRemotePort);
    if (!key)
        return {};
    for (bool bLooked = false;; bLooked = true) {
        {
            const std::scoped_lock lock(m_mutex);
            if (const auto found = m_connections.find(*key); found != m_connections.end())
                return found->second.peer;
        }
        if (bLooked)
            return {};
        Refresh();
    }
}

bool CWebPeers::EndReading(std::string_view svRemoteAddress, uint16_t unRemotePort) {
    const std::optional<Key_t> key = MakeKey(svRemoteAddress, unRemotePort);
    if (!key)
        return false;
    // The look that admitted the connection found its socket; none changes the list meanwhile.
    const std::scoped_lock look(m_lookMutex);
    ino_t unServerSocket = 0;
    {
        const std::scoped_lock lock(m_mutex);
        const auto found = m_connections.find(*key);
        if (found == m_connections.end())
            return false;
        unServerSocket = found->second.unServerSocket;
    }
    // As for a connection turned away, the socket stays the server's to close.
    const auto found = m_ownSockets.find(unServerSocket);
    if (found == m_ownSockets.end() || os::GetSocketInode(found->second) != unServerSocket)
        return false;
    return shutdown(found->second, SHUT_RD) == 0;
}
