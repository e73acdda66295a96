#include "os/socketdiagnostics.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace os {
namespace {

struct DiagnosticsRequest_t {
    nlmsghdr header;
    inet_diag_req_v2 request;
};

inet_diag_req_v2 MakeTcpRequest() {
    inet_diag_req_v2 request{};
    request.sdiag_family = AF_INET;
    request.sdiag_protocol = IPPROTO_TCP;
    request.idiag_states = ~0u;
    request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    return request;
}

TcpSocket_t ToSocket(const inet_diag_msg& message) {
    TcpSocket_t socket{.local = {.sin_family = AF_INET, .sin_port = message.id.idiag_sport},
                       .remote = {.sin_family = AF_INET, .sin_port = message.id.idiag_dport},
                       .owner = {.unUid = message.idiag_uid, .unInode = message.idiag_inode}};
    socket.local.sin_addr.s_addr = message.id.idiag_src[0];
    socket.remote.sin_addr.s_addr = message.id.idiag_dst[0];
    return socket;
}

struct FolderCloser_t {
    void operator()(DIR* pFolder) const { closedir(pFolder); }
};
using FolderPtr = std::unique_ptr<DIR, FolderCloser_t>;

/// The number in a link of /proc/<pid>/fd that names a socket, "socket:[12345]"; 0 otherwise.
ino_t ParseSocketLink(std::string_view svLink) {
    constexpr std::string_view k_svPrefix = "socket:[";
    if (!svLink.starts_with(k_svPrefix) || !svLink.ends_with(']'))
        return 0;
    svLink.remove_prefix(k_svPrefix.size());
    svLink.remove_suffix(1);
    ino_t unInode = 0;
    const auto result = std::from_chars(svLink.data(), svLink.data() + svLink.size(), unInode);
    return result.ec == std::errc() && result.ptr == svLink.data() + svLink.size() ? unInode : 0;
}

/// A name in /proc or /proc/<pid>/fd that is a number.
std::optional<int> ParseNumber(const char* pchName) {
    const std::string_view svName = pchName;
    int nNumber = 0;
    const auto result = std::from_chars(svName.data(), svName.data() + svName.size(), nNumber);
    if (svName.empty() || result.ec != std::errc() || result.ptr != svName.data() + svName.size())
        return std::nullopt;
    return nNumber;
}

/// Adds the sockets that the process holds to the map.
void ListSockets(int nProcFolder, pid_t nPid, std::map<ino_t, pid_t>& holders) {
    const std::string sFolder = std::to_string(nPid) + "/fd";
    const int nFolder = openat(nProcFolder, sFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (nFolder < 0)
        return; // Gone meanwhile, or not ours to read.
    const FolderPtr pFolder(fdopendir(nFolder));
    if (!pFolder) {
        close(nFolder);
        return;
    }
    std::array<char, 64> link;
    while (const dirent* pEntry = readdir(pFolder.get())) {
        const ssize_t nLength = readlinkat(nFolder, pEntry->d_name, link.data(), link.size());
        if (nLength <= 0)
            continue;
        if (const ino_t unInode = ParseSocketLink({link.data(), static_cast<size_t>(nLength)}))
            holders[unInode] = nPid;
    }
}

} // namespace

CResult<CSocketDiagnostics> CSocketDiagnostics::Open() {
    CFileDescriptor socket(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (!socket)
        return CError::Last();
    return CSocketDiagnostics(std::move(socket));
}

CResult<SocketOwner_t> CSocketDiagnostics::FindTcpSocket(const sockaddr_in& local,
                                                         const sockaddr_in& remote) const {
    DiagnosticsRequest_t message{};
    message.header.nlmsg_len = sizeof(message);
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.header.nlmsg_seq = ++m_unSequence;
    message.request = MakeTcpRequest();
    message.request.id.idiag_sport = local.sin_port;
    message.request.id.idiag_dport = remote.sin_port;
    message.request.id.idiag_src[0] = local.sin_addr.s_addr;
    message.request.id.idiag_dst[0] = remote.sin_addr.s_addr;

    sockaddr_nl kernel{.nl_family = AF_NETLINK};
    if (sendto(m_socket.Get(), &message, sizeof(message), 0,
               reinterpret_cast<const sockaddr*>(&kernel), sizeof(kernel)) < 0)
        return CError::Last();

    // An exact look-up answers with one message: the socket, or an error.
    alignas(nlmsghdr) std::array<char, 8192> answer;
    for (;;) {
        const ssize_t nRead = recv(m_socket.Get(), answer.data(), answer.size(), 0);
        if (nRead < 0) {
            if (errno == EINTR)
                continue;
            return CError::Last();
        }
        size_t unLeft = static_cast<size_t>(nRead);
        for (auto* pHeader = reinterpret_cast<nlmsghdr*>(answer.data()); NLMSG_OK(pHeader, unLeft);
             pHeader = NLMSG_NEXT(pHeader, unLeft)) {
            if (pHeader->nlmsg_seq != m_unSequence)
                continue; // The answer to an earlier question that timed out.
            if (pHeader->nlmsg_type == NLMSG_ERROR) {
                const auto* pError = static_cast<const nlmsgerr*>(NLMSG_DATA(pHeader));
                return CError(pError->error < 0 ? -pError->error : ENOENT);
            }
            if (pHeader->nlmsg_type == SOCK_DIAG_BY_FAMILY &&
                pHeader->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
                // One that waits out its close belongs to nobody.
                const SocketOwner_t owner =
                    ToSocket(*static_cast<const inet_diag_msg*>(NLMSG_DATA(pHeader))).owner;
                if (owner.unInode == 0)
                    return CError(ENOENT);
                return owner;
            }
        }
    }
}

CResult<SocketOwner_t> CSocketDiagnostics::FindTcpListener(const sockaddr_in& local) const {
    // The kernel looks a listener up as it would for a connection from the peer 0.0.0.0:0.
    const sockaddr_in anyPeer{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {INADDR_ANY}};
    return FindTcpSocket(local, anyPeer);
}

pid_t CSocketProcesses::FindHolder(ino_t unInode, uid_t unUser) {
    std::unique_lock lock(m_mutex);
    if (const auto found = m_holders.find(unInode); found != m_holders.end())
        return found->second;
    // Only a walk that starts after this call can have seen the socket.
    const uint64_t ulNeeded = m_ulWalksStarted + 1;
    while (m_ulWalksDone < ulNeeded) {
        if (!m_bWalking) {
            m_bWalking = true;
            ++m_ulWalksStarted;
            lock.unlock();
            Walk(unUser);
            lock.lock();
            m_bWalking = false;
            ++m_ulWalksDone;
            m_walked.notify_all();
        } else {
            m_walked.wait(lock);
        }
    }
    const auto found = m_holders.find(unInode);
    return found != m_holders.end() ? found->second : 0;
}

pid_t CSocketProcesses::FindSeenHolder(ino_t unInode) {
    const std::scoped_lock lock(m_mutex);
    const auto found = m_holders.find(unInode);
    return found != m_holders.end() ? found->second : 0;
}

void CSocketProcesses::Walk(uid_t unUser) {
    std::map<ino_t, pid_t> holders;
    const int nProc = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (nProc >= 0) {
        if (const FolderPtr pProc{fdopendir(nProc)}) {
            while (const dirent* pEntry = readdir(pProc.get())) {
                const std::optional<int> nPid = ParseNumber(pEntry->d_name);
                struct stat status;
                if (nPid && fstatat(nProc, pEntry->d_name, &status, 0) == 0 &&
                    status.st_uid == unUser)
                    ListSockets(nProc, *nPid, holders);
            }
        } else {
            close(nProc);
        }
    }
    const std::scoped_lock lock(m_mutex);
    m_holders = std::move(holders);
}

std::map<ino_t, int> ListOwnSockets() {
    std::map<ino_t, int> sockets;
    const FolderPtr pFolder(opendir("/proc/self/fd"));
    if (!pFolder)
        return sockets;
    // The links name what each descriptor is without touching it: another thread may close one
    // meanwhile.
    const int nListing = dirfd(pFolder.get());
    std::array<char, 64> link;
    while (const dirent* pEntry = readdir(pFolder.get())) {
        const std::optional<int> nDescriptor = ParseNumber(pEntry->d_name);
        if (!nDescriptor || *nDescriptor == nListing)
            continue;
        const ssize_t nLength = readlinkat(nListing, pEntry->d_name, link.data(), link.size());
        if (nLength <= 0)
            continue;
        if (const ino_t unInode = ParseSocketLink({link.data(), static_cast<size_t>(nLength)}))
            sockets[unInode] = *nDescriptor;
    }
    return sockets;
}

std::optional<TcpSocket_t> DescribeOwnSocket(int nDescriptor) {
    TcpSocket_t socket{};
    socklen_t unLength = sizeof(socket.local);
    if (getsockname(nDescriptor, reinterpret_cast<sockaddr*>(&socket.local), &unLength) != 0 ||
        socket.local.sin_family != AF_INET)
        return std::nullopt;
    unLength = sizeof(socket.remote);
    if (getpeername(nDescriptor, reinterpret_cast<sockaddr*>(&socket.remote), &unLength) != 0)
        return std::nullopt;
    socket.owner = {.unUid = geteuid(), .unInode = GetSocketInode(nDescriptor)};
    return socket;
}

ino_t GetSocketInode(int nDescriptor) {
    // From the descriptor's link rather than fstat, which would race with another thread's close.
    const std::string sLink = "/proc/self/fd/" + std::to_string(nDescriptor);
    std::array<char, 64> link;
    const ssize_t nLength = readlink(sLink.c_str(), link.data(), link.size());
    return nLength > 0 ? ParseSocketLink({link.data(), static_cast<size_t>(nLength)}) : 0;
}

} // namespace os
