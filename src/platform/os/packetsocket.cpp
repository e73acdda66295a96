/*
 * Carries whole messages between processes over Unix sequenced-packet sockets, with a deadline and
 * an optional cancel on the waits. The sockets are non-blocking: each operation tries its system
 * call first and sleeps in one shared poll helper only when the call cannot proceed, then tries
 * again. So a call that can finish at once succeeds even after its deadline. A cancel is a flag,
 * checked before sleeping, plus a pipe that wakes a sleeper. Names and paths both become a socket
 * address before they reach the common connect and listen code.
 */
#include "os/packetsocket.h"

#include "os/socketaddress.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace os {
namespace {

constexpr auto k_busyRetry = std::chrono::milliseconds(10);

/// 0 when the descriptor is ready for the events, else ETIMEDOUT or ECANCELED.
int WaitReady(const CFileDescriptor& socket, short nEvents, CDeadline deadline,
              const CWaitCancel* pCancel) {
    // poll skips an entry whose descriptor is negative, so a wait without a cancel needs no
    // separate case.
    pollfd entries[2] = {{.fd = socket.Get(), .events = nEvents},
                         {.fd = pCancel ? pCancel->Descriptor() : -1, .events = POLLIN}};
    for (;;) {
        if (pCancel && pCancel->IsCancelled())
            return ECANCELED;
        // Rounded up: with 0.4 ms left, rounding down would give a timeout of 0 and spin until the
        // deadline. A wait too long for an int is cut to INT32_MAX, and the loop goes round for
        // the rest.
        const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline.Remaining());
        const int nTimeoutMs =
            deadline.IsNever() ? -1
                               : static_cast<int>(std::min<int64_t>(remaining.count(), INT32_MAX));
        const int nReady = poll(entries, 2, nTimeoutMs);
        if (nReady < 0 && errno == EINTR)
            continue;
        if (nReady < 0)
            return errno;
        // Looked at before the socket, so that a cancel wins when both are ready.
        if (entries[1].revents != 0)
            return ECANCELED;
        // Errors and hang-ups count as ready too: the caller's next system call then reports what
        // happened.
        if (entries[0].revents != 0)
            return 0;
        if (deadline.HasPassed())
            return ETIMEDOUT;
    }
}

} // namespace

CResult<CWaitCancel> CWaitCancel::Create() {
    auto pipe = CreatePipe();
    if (!pipe)
        return pipe.Error();
    return CWaitCancel(*std::move(pipe));
}

// The flag lives on the heap because an atomic cannot be moved, and this object is returned by
// value.
CWaitCancel::CWaitCancel(Pipe_t pipe)
    : m_pipe(std::move(pipe)), m_bCancelled(std::make_unique<std::atomic<bool>>(false)) {}

void CWaitCancel::Cancel() {
    // Only the first call writes. Nothing here reads the byte back, so the pipe stays readable and
    // wakes every later wait as well; a cancel is final.
    if (m_bCancelled->exchange(true))
        return;
    const char chByte = 1;
    static_cast<void>(write(m_pipe.writeEnd.Get(), &chByte, 1));
}

/// An address for an absolute path that fits one.
static CResult<SocketAddress_t> PathAddress(const std::string& sPath) {
    // The limit leaves room for the closing zero: with the 108 bytes that Linux has for sun_path,
    // a path of 107 characters is the longest that fits.
    SocketAddress_t address{.sPath = sPath};
    if (sPath.size() >= sizeof(address.address.sun_path))
        return CError(ENAMETOOLONG);
    sPath.copy(address.address.sun_path, sPath.size());
    return address;
}

CResult<CPacketSocket> CPacketSocket::Connect(std::string_view sName, CDeadline deadline,
                                              const CWaitCancel* pCancel) {
    const auto address = ResolveAddress(sName, "");
    if (!address)
        return address.Error();
    return Connect(*address, deadline, pCancel);
}

CResult<CPacketSocket> CPacketSocket::ConnectToPath(const std::string& sPath, CDeadline deadline,
                                                    const CWaitCancel* pCancel) {
    const auto address = PathAddress(sPath);
    if (!address)
        return address.Error();
    return Connect(*address, deadline, pCancel);
}

CResult<CPacketSocket> CPacketSocket::Connect(const SocketAddress_t& address, CDeadline deadline,
                                              const CWaitCancel* pCancel) {
    for (;;) {
        if (pCancel && pCancel->IsCancelled())
            return CError(ECANCELED);
        // Each try gets a new socket, and the one that failed is closed as the loop goes round.
        CFileDescriptor socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!socket)
            return CError::Last();
        if (TEMP_FAILURE_RETRY(connect(socket.Get(), address.Get(), sizeof(sockaddr_un))) == 0)
            return CPacketSocket(std::move(socket), pCancel);
        // Reported like a path that does not exist, so callers see one error for "nobody listens".
        if (errno == ECONNREFUSED) // The file of a listener that has gone.
            return CError(ENOENT);
        if (errno != EAGAIN)
            return CError::Last();
        // A full queue cannot be waited on: try again soon.
        const CDeadline retry(k_busyRetry);
        CFileDescriptor never;
        // No events are asked for, so this is a sleep that a cancel can end, until the earlier of
        // the deadline and the retry time. Its ETIMEDOUT may mean just the retry time, so the
        // deadline is asked separately below.
        const int nWait =
            WaitReady(never, 0, deadline.Ticks() < retry.Ticks() ? deadline : retry, pCancel);
        if (nWait == ECANCELED)
            return CError(ECANCELED);
        if (deadline.HasPassed())
            return CError(ETIMEDOUT);
    }
}

CStatus CPacketSocket::Send(std::span<const std::byte> message, CDeadline deadline) {
    for (;;) {
        if (m_pCancel && m_pCancel->IsCancelled())
            return CError(ECANCELED);
        // A sequenced-packet socket takes a message whole or not at all, so no rest is left to
        // send. MSG_NOSIGNAL turns a closed peer into EPIPE instead of a signal that would end the
        // process.
        if (send(m_socket.Get(), message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT) >= 0)
            return {};
        if (errno != EAGAIN && errno != EINTR)
            return CError::Last();
        if (const int nWait = WaitReady(m_socket, POLLOUT, deadline, m_pCancel))
            return CError(nWait);
    }
}

CResult<CPacketSocket::Received_t> CPacketSocket::Receive(std::span<std::byte> buffer,
                                                          CDeadline deadline) {
    for (;;) {
        if (m_pCancel && m_pCancel->IsCancelled())
            return CError(ECANCELED);
        iovec piece{buffer.data(), buffer.size()};
        msghdr message{.msg_iov = &piece, .msg_iovlen = 1};
        const ssize_t nReceived = recvmsg(m_socket.Get(), &message, MSG_DONTWAIT);
        // A message of 100 bytes read into a buffer of 64 gives 64 and the truncated mark; the
        // other 36 are lost, as the next read starts at the next message.
        if (nReceived > 0)
            return Received_t{static_cast<size_t>(nReceived), (message.msg_flags & MSG_TRUNC) != 0};
        if (nReceived == 0)
            return CError(EPIPE);
        if (errno != EAGAIN && errno != EINTR)
            return CError::Last();
        if (const int nWait = WaitReady(m_socket, POLLIN, deadline, m_pCancel))
            return CError(nWait);
    }
}

CResult<CPacketListener> CPacketListener::Listen(std::string_view sName) {
    const auto address = ResolveAddress(sName, "");
    if (!address)
        return address.Error();
    return Listen(*address);
}

CResult<CPacketListener> CPacketListener::ListenAtPath(const std::string& sPath) {
    const auto address = PathAddress(sPath);
    if (!address)
        return address.Error();
    return Listen(*address);
}

CResult<CPacketListener> CPacketListener::Listen(const SocketAddress_t& address) {
    // bind fails with EADDRINUSE while a file has this path, even one left by a listener that
    // ended without removing it.
    unlink(address.sPath.c_str());
    CFileDescriptor socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket || bind(socket.Get(), address.Get(), sizeof(sockaddr_un)) != 0 ||
        listen(socket.Get(), SOMAXCONN) != 0) {
        return CError::Last();
    }
    return CPacketListener(std::move(socket), address.sPath);
}

CPacketListener::~CPacketListener() {
    // A listener without a descriptor owns no file, so it must not remove one that may belong to
    // another.
    if (m_socket)
        unlink(m_sPath.c_str());
}

CResult<CPacketSocket> CPacketListener::Accept(CDeadline deadline, const CWaitCancel* pCancel) {
    for (;;) {
        CFileDescriptor socket(
            accept4(m_socket.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        // A waiting connection is returned before the cancel is looked at, which happens only in
        // the wait. The new socket keeps the cancel pointer for its own sends and receives, so the
        // cancel must outlive it.
        if (socket)
            return CPacketSocket(std::move(socket), pCancel);
        // ECONNABORTED means that a client left while it was queued, which is no failure of the
        // listener: wait for the next one.
        if (errno != EAGAIN && errno != EINTR && errno != ECONNABORTED)
            return CError::Last();
        if (const int nWait = WaitReady(m_socket, POLLIN, deadline, pCancel))
            return CError(nWait);
    }
}

} // namespace os
