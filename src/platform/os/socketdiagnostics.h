#pragma once

#include "os/error.h"
#include "os/filedescriptor.h"

#include <netinet/in.h>
#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace os {

/// Who holds one end of a TCP connection, as the kernel knows it.
struct SocketOwner_t {
    uid_t unUid = 0;   ///< The user that made the socket.
    ino_t unInode = 0; ///< The socket's inode, as "socket:[N]" in /proc/<pid>/fd.
};

/// One TCP socket of this network namespace.
struct TcpSocket_t {
    sockaddr_in local;
    sockaddr_in remote;
    SocketOwner_t owner; ///< An inode of 0 for a connection that waits to be accepted.
};

/// A netlink socket that asks the kernel's socket diagnostics about TCP sockets of this network
/// namespace. Any user may ask; one object serves one thread at a time.
class CSocketDiagnostics {
public:
    static CResult<CSocketDiagnostics> Open();

    /// The IPv4 TCP socket whose own address is `local` and whose peer is `remote`: for the far end
    /// of a connection that this process accepted, swap the two. "Not found" when there is none,
    /// or when no process holds it any more.
    CResult<SocketOwner_t> FindTcpSocket(const sockaddr_in& local, const sockaddr_in& remote) const;

    /// The IPv4 TCP socket that listens for connections to `local`, bound to that address or to
    /// every address: the one that a connection made now would reach. "Not found" when none.
    CResult<SocketOwner_t> FindTcpListener(const sockaddr_in& local) const;

private:
    explicit CSocketDiagnostics(CFileDescriptor socket) : m_socket(std::move(socket)) {}

    CFileDescriptor m_socket;
    mutable uint32_t m_unSequence = 0;
};

/// Finds which process holds a socket, from the descriptors in /proc. A look-up that misses waits
/// for the next walk of /proc, which serves every look-up waiting meanwhile, so that a flood of
/// new sockets costs one walk at a time. Only processes of the given user are walked.
class CSocketProcesses {
public:
    /// 0 when no process of that user holds the socket now.
    pid_t FindHolder(ino_t unInode, uid_t unUser);

    /// What the last walk saw, without walking: 0 when it saw no such socket.
    pid_t FindSeenHolder(ino_t unInode);

private:
    void Walk(uid_t unUser);

    std::mutex m_mutex;
    std::condition_variable m_walked;
    std::map<ino_t, pid_t> m_holders; ///< From the last walk.
    uint64_t m_ulWalksStarted = 0;
    uint64_t m_ulWalksDone = 0;
    bool m_bWalking = false;
};

/// This process's descriptors of sockets, by the sockets' inodes.
std::map<ino_t, int> ListOwnSockets();

/// The addresses of one of this process's connected IPv4 sockets: nothing for another kind.
std::optional<TcpSocket_t> DescribeOwnSocket(int nDescriptor);

/// The inode of the socket that the descriptor is now; 0 when it is none.
ino_t GetSocketInode(int nDescriptor);

} // namespace os
