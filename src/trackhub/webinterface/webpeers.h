#pragma once

#include "os/clock.h"
#include "os/socketdiagnostics.h"
#include "vrcore/logflood.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// Whom a connection of the web interface comes from, as the kernel knows it.
struct WebPeer_t {
    enum class EVerdict {
        Admitted,
        OtherUser,          ///< Its socket belongs to another user.
        Unknown,            ///< The kernel knows no such connection: it has gone already.
        TooManyConnections, ///< Its process holds as many connections as one may.
    };

    EVerdict eVerdict = EVerdict::Unknown;
    uid_t unUid = 0;
};

/// The connections of the web interface by the process at their far end. A loopback connection
/// carries no credentials, so the peer's socket is found through the kernel's socket diagnostics,
/// and the process that holds it in /proc. Another user's connection is answered 403 before the
/// server reads from it. One process, or one other user, may hold a bounded number of connections:
/// each further one is answered at once and ended, so that it holds no worker of the server.
class CWebPeers {
public:
    static constexpr size_t k_unMaxConnectionsPerProcess = 48;

    explicit CWebPeers(uint16_t unPort) : m_unPort(unPort) {}

    /// Looks at the connections that arrived since the last look; for each new connection, once
    /// the server has accepted it and before it reads from it.
    void Refresh();

    /// The verdict on the connection from that address and port.
    WebPeer_t Find(std::string_view svRemoteAddress, uint16_t unRemotePort);

    /// Shuts the reading side of the server's socket for the connection from that address and
    /// port, so that a read of the server that waits on it ends at once. False when that
    /// connection is gone.
    bool EndReading(std::string_view svRemoteAddress, uint16_t unRemotePort);

private:
    using Key_t = std::pair<uint32_t, uint16_t>; ///< The peer's address and port.
    struct Connection_t {
        ino_t unServerSocket = 0;
        ino_t unPeerSocket = 0;
        WebPeer_t peer;
        pid_t nHolder = 0; ///< The peer's process, once that was needed; -1 when not found.
    };

    using Connections_t = std::map<Key_t, Connection_t>;

    static std::optional<Key_t> MakeKey(std::string_view svRemoteAddress, uint16_t unRemotePort);

    /// Called with m_lookMutex held, on the connections that a look found.
    void Judge(Connections_t& connections, const Key_t& key, Connection_t& connection);
    size_t CountHeldBy(Connections_t& connections, pid_t nHolder);
    /// Answers before the server reads the request; with bFreeWorker it also ends the connection,
    /// so that its worker does not wait for the request.
    void TurnAway(const Connection_t& connection, std::string_view svResponse, bool bFreeWorker);
    /// Once for all that one look turned away.
    void SendTurnedAway();

    const uint16_t m_unPort;
    os::CSocketProcesses m_processes;
    std::mutex m_lookMutex; ///< Held by one look at a time.
    std::atomic<uint64_t> m_ulLooks = 0;
    std::mutex m_mutex; ///< Guards m_connections, which only a look changes.
    Connections_t m_connections;
    // Only a look uses these.
    std::optional<os::CSocketDiagnostics> m_diagnostics;
    std::map<ino_t, Key_t> m_keys;  ///< Each connection's key by its socket.
    std::set<ino_t> m_otherSockets; ///< This process's sockets that are no connections to the port.
    struct TurnedAway_t {
        ino_t unServerSocket;
        std::string_view svResponse; ///< A constant text.
        bool bFreeWorker;
    };
    std::vector<TurnedAway_t> m_turnedAway;
    std::map<ino_t, int> m_ownSockets; ///< This process's, as the last look found them.
    struct Refusals_t {
        os::CDeadline nextLine = os::CDeadline(std::chrono::seconds(0));
        size_t unSinceLine = 0;
    };
    std::map<pid_t, Refusals_t> m_refusals; ///< By process, for the log.
    CLogFlood m_otherUserLines; ///< Another user's connections, however many, for the log.
};
