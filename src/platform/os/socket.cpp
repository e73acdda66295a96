#include "os/socket.h"

#include "os/runfolder.h"
#include "os/socketaddress.h"

#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace os {
namespace {

/// Where a listener is bound before it is renamed to its own name.
constexpr char k_pchUnreadySocketExtension[] = ".socket-new";

/// Rounded up and at least 1, since a socket takes 0 for "no limit".
int64_t SocketTimeoutMs(CDeadline deadline) {
    if (deadline.IsNever())
        return 0;
    const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline.Remaining());
    return std::max<int64_t>(remaining.count(), 1);
}

void SetTimeout(const CFileDescriptor& socket, int nOption, int64_t nMilliseconds) {
    const timeval timeout{.tv_sec = nMilliseconds / 1000, .tv_usec = nMilliseconds % 1000 * 1000};
    setsockopt(socket.Get(), SOL_SOCKET, nOption, &timeout, sizeof(timeout));
}

struct alignas(cmsghdr) ControlBuffer_t {
    char bytes[CMSG_SPACE(CLocalSocket::k_unMostDescriptors * sizeof(int))];
};

ssize_t SendWithDescriptors(int nSocket, std::span<const std::byte> bytes,
                            std::span<const int> descriptors) {
    constexpr int k_nFlags = MSG_NOSIGNAL | MSG_DONTWAIT;
    if (descriptors.empty())
        return send(nSocket, bytes.data(), bytes.size(), k_nFlags);

    ControlBuffer_t control{};
    iovec piece{const_cast<std::byte*>(bytes.data()), bytes.size()};
    msghdr message{.msg_iov = &piece,
                   .msg_iovlen = 1,
                   .msg_control = control.bytes,
                   .msg_controllen = CMSG_SPACE(descriptors.size_bytes())};
    cmsghdr* pHeader = CMSG_FIRSTHDR(&message);
    pHeader->cmsg_level = SOL_SOCKET;
    pHeader->cmsg_type = SCM_RIGHTS;
    pHeader->cmsg_len = CMSG_LEN(descriptors.size_bytes());
    memcpy(CMSG_DATA(pHeader), descriptors.data(), descriptors.size_bytes());
    return sendmsg(nSocket, &message, k_nFlags);
}

ssize_t ReceiveWithDescriptors(int nSocket, std::span<std::byte> buffer, int nFlags,
                               std::vector<CFileDescriptor>* pDescriptors) {
    if (!pDescriptors)
        return recv(nSocket, buffer.data(), buffer.size(), nFlags);

    ControlBuffer_t control;
    iovec piece{buffer.data(), buffer.size()};
    msghdr message{.msg_iov = &piece,
                   .msg_iovlen = 1,
                   .msg_control = control.bytes,
                   .msg_controllen = sizeof(control.bytes)};
    const ssize_t nReceived = recvmsg(nSocket, &message, nFlags | MSG_CMSG_CLOEXEC);
    if (nReceived < 0)
        return nReceived;

    for (cmsghdr* pHeader = CMSG_FIRSTHDR(&message); pHeader;
         pHeader = CMSG_NXTHDR(&message, pHeader)) {
        if (pHeader->cmsg_level != SOL_SOCKET || pHeader->cmsg_type != SCM_RIGHTS)
            continue;
        int descriptors[CLocalSocket::k_unMostDescriptors];
        const size_t unBytes = pHeader->cmsg_len - CMSG_LEN(0);
        memcpy(descriptors, CMSG_DATA(pHeader), unBytes);
        for (const int nDescriptor : std::span(descriptors, unBytes / sizeof(int)))
            pDescriptors->emplace_back(nDescriptor);
    }
    return nReceived;
}

bool IsHungUp(const CFileDescriptor& socket) {
    pollfd entry{.fd = socket.Get(), .events = POLLRDHUP};
    return poll(&entry, 1, 0) > 0;
}

/// The kernel may free a killed process's mappings, and with them its claim, some tens of
/// milliseconds after it has reported the exit.
CResult<CSharedMemory> ClaimName(std::string_view sName) {
    for (const CDeadline deadline(std::chrono::seconds(2)); !deadline.HasPassed();
         SleepFor(std::chrono::milliseconds(5))) {
        auto claim = CSharedMemory::OpenOrCreate(std::string(sName) + ".listener", 1);
        if (!claim || claim->WasCreated())
            return claim;
    }
    return CError(EADDRINUSE);
}

} // namespace

bool PeerCredentials_t::IsSameUser() const {
    return unUserId == geteuid();
}

CResult<CLocalSocket> CLocalSocket::Connect(std::string_view sName, CDeadline deadline) {
    const auto address = ResolveAddress(sName);
    if (!address)
        return address.Error();
    CFileDescriptor stream(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!stream)
        return CError::Last();

    // Only the connect is affected: sends never block in the kernel.
    SetTimeout(stream, SO_SNDTIMEO, SocketTimeoutMs(deadline));
    if (TEMP_FAILURE_RETRY(connect(stream.Get(), address->Get(), sizeof(sockaddr_un))) == 0)
        return CLocalSocket(std::move(stream));
    if (errno == ECONNREFUSED) // The file of a listener that was killed.
        return CError(ENOENT);
    return CError(errno == EAGAIN ? ETIMEDOUT : errno);
}

CStatus CLocalSocket::Send(std::span<const std::byte> bytes, CDeadline deadline,
                           std::span<const int> descriptors) {
    if (descriptors.size() > k_unMostDescriptors || (bytes.empty() && !descriptors.empty()))
        return CError(EINVAL);
    while (!bytes.empty()) {
        const ssize_t nSent = SendWithDescriptors(m_socket.Get(), bytes, descriptors);
        if (nSent >= 0) {
            bytes = bytes.subspan(nSent);
            descriptors = {};
        } else if (errno != EAGAIN && errno != EINTR) {
            return CError::Last();
        } else if (!m_socket.WaitWritable(deadline)) {
            return CError(ETIMEDOUT);
        }
    }
    return {};
}

CResult<size_t> CLocalSocket::Receive(std::span<std::byte> buffer, CDeadline deadline,
                                      std::vector<CFileDescriptor>* pDescriptors) {
    for (;;) {
        // Callers keep using the same time-out, so a blocking read needs one system call where a
        // poll and a read would need two.
        const bool bLastLook = deadline.HasPassed();
        if (const int64_t nMs = SocketTimeoutMs(deadline); !bLastLook && nMs != m_nReceiveTimeoutMs)
            SetTimeout(m_socket, SO_RCVTIMEO, m_nReceiveTimeoutMs = nMs);

        const ssize_t nReceived = ReceiveWithDescriptors(
            m_socket.Get(), buffer, bLastLook ? MSG_DONTWAIT : 0, pDescriptors);
        if (nReceived > 0)
            return static_cast<size_t>(nReceived);
        if (nReceived == 0)
            return CError(EPIPE);
        if (errno != EAGAIN && errno != EINTR)
            return CError::Last();
        if (bLastLook)
            return CError(ETIMEDOUT);
    }
}

CStatus CLocalSocket::ReceiveAll(std::span<std::byte> buffer, CDeadline deadline,
                                 std::vector<CFileDescriptor>* pDescriptors) {
    while (!buffer.empty()) {
        const auto received = Receive(buffer, deadline, pDescriptors);
        if (!received)
            return received.Error();
        buffer = buffer.subspan(*received);
    }
    return {};
}

CResult<PeerCredentials_t> CLocalSocket::GetPeer() const {
    ucred credentials;
    socklen_t unSize = sizeof(credentials);
    if (getsockopt(m_socket.Get(), SOL_SOCKET, SO_PEERCRED, &credentials, &unSize) != 0)
        return CError::Last();
    return PeerCredentials_t{static_cast<uint32_t>(credentials.pid), credentials.uid};
}

bool CLocalSocket::HasPeerClosed() const {
    return IsHungUp(m_socket);
}

void CLocalSocket::Shutdown() {
    shutdown(m_socket.Get(), SHUT_RDWR);
}

CResult<CLocalListener> CLocalListener::Listen(std::string_view sName) {
    auto address = ResolveAddress(sName);
    if (!address)
        return address.Error();
    auto claim = ClaimName(sName);
    if (!claim)
        return claim.Error();
    auto bound = Bind(sName);
    if (!bound)
        return bound.Error();
    return CLocalListener(*std::move(claim), std::string(sName), std::move(bound->first),
                          bound->second, std::move(address->sPath));
}

CLocalListener::CLocalListener(CSharedMemory claim, std::string sName, CFileDescriptor socket,
                               FileIdentity_t file, std::string sPath)
    : m_claim(std::move(claim)), m_sName(std::move(sName)), m_socket(std::move(socket)),
      m_file(file), m_sPath(std::move(sPath)) {}

CLocalListener::CLocalListener(CLocalListener&& other) noexcept
    : m_claim(std::move(other.m_claim)), m_sName(std::move(other.m_sName)),
      m_socket(std::move(other.m_socket)), m_file(other.m_file), m_sPath(std::move(other.m_sPath)),
      m_bShutdown(other.m_bShutdown.load()) {}

CResult<std::pair<CFileDescriptor, CLocalListener::FileIdentity_t>>
CLocalListener::Bind(std::string_view sName) {
    const auto address = ResolveAddress(sName);
    const auto unready = ResolveAddress(sName, k_pchUnreadySocketExtension);
    if (!address || !unready)
        return (address ? unready : address).Error();

    // Bound under a name of its own and renamed once it listens, so that a client that sees the
    // name appear is never refused. The rename also replaces the file of a listener that died.
    unlink(unready->sPath.c_str());
    CFileDescriptor listener(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    struct stat status;
    if (!listener || bind(listener.Get(), unready->Get(), sizeof(sockaddr_un)) != 0 ||
        listen(listener.Get(), SOMAXCONN) != 0 || stat(unready->sPath.c_str(), &status) != 0 ||
        rename(unready->sPath.c_str(), address->sPath.c_str()) != 0) {
        const CError error = CError::Last();
        unlink(unready->sPath.c_str());
        return error;
    }
    return std::pair(std::move(listener), FileIdentity_t{status.st_dev, status.st_ino});
}

CLocalListener::~CLocalListener() {
    // A file that another put in its place is not ours to remove.
    struct stat status;
    if (m_socket && stat(m_sPath.c_str(), &status) == 0 &&
        FileIdentity_t{status.st_dev, status.st_ino} == m_file) {
        unlink(m_sPath.c_str());
    }
}

CResult<bool> CLocalListener::KeepName() {
    struct stat status;
    if (stat(m_sPath.c_str(), &status) == 0 &&
        FileIdentity_t{status.st_dev, status.st_ino} == m_file) {
        return false;
    }
    // Nobody can reach the old socket any more, but some may have before its file went.
    if (m_socket.WaitReadable(CDeadline(Duration::zero())))
        return false;

    auto bound = Bind(m_sName);
    if (!bound)
        return bound.Error();
    if (dup3(bound->first.Get(), m_socket.Get(), O_CLOEXEC) < 0)
        return CError::Last();
    m_file = bound->second;
    // A Shutdown meanwhile may have reached the old socket only.
    if (m_bShutdown)
        shutdown(m_socket.Get(), SHUT_RDWR);
    return true;
}

CResult<CLocalSocket> CLocalListener::Accept(CDeadline deadline) {
    while (m_socket.WaitReadable(deadline)) {
        if (IsHungUp(m_socket))
            return CError(ECANCELED);
        CFileDescriptor stream(accept4(m_socket.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (stream)
            return CLocalSocket(std::move(stream));
        if (errno != EAGAIN && errno != EINTR && errno != ECONNABORTED)
            return CError::Last();
    }
    return CError(ETIMEDOUT);
}

void CLocalListener::Shutdown() {
    m_bShutdown = true;
    shutdown(m_socket.Get(), SHUT_RDWR);
}

CListenerWatch::CListenerWatch() {
    const auto folder = GetRunFolder();
    if (!folder)
        return;
    m_notify = CFileDescriptor(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (m_notify && inotify_add_watch(m_notify.Get(), folder->c_str(), IN_MOVED_TO) < 0)
        m_notify.Close();
}

bool CListenerWatch::WaitForListener(std::string_view sName, CDeadline deadline) {
    const std::string sFile = RunFileName(sName, k_pchSocketExtension);
    for (;;) {
        ReadEvents();
        if (const auto found = m_appeared.find(sFile); found != m_appeared.end()) {
            m_appeared.erase(found);
            return true;
        }
        if (deadline.HasPassed())
            return false;
        if (m_notify)
            m_notify.WaitReadable(deadline);
        else
            SleepUntilTicks(deadline.Ticks());
    }
}

void CListenerWatch::ReadEvents() {
    if (!m_notify)
        return;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t nRead = read(m_notify.Get(), buffer, sizeof(buffer));
        if (nRead <= 0)
            return;
        for (ssize_t nOffset = 0; nOffset < nRead;) {
            const auto* pEvent = reinterpret_cast<const inotify_event*>(buffer + nOffset);
            if (const std::string_view sFile(pEvent->len > 0 ? pEvent->name : "");
                sFile.ends_with(k_pchSocketExtension)) {
                m_appeared.emplace(sFile);
            }
            nOffset += static_cast<ssize_t>(sizeof(inotify_event) + pEvent->len);
        }
    }
}

} // namespace os
