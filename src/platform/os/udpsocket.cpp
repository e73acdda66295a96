/*
 * Wraps an IPv4 datagram socket whose addresses stay in host byte order until a system call needs
 * them. There are two ways to receive: a socket from Create() never blocks by itself and goes with
 * Receive() and its deadline, while one from CreateBlocking() goes with ReceiveFrom(), bounded by
 * SetReceiveTimeout(). Both report a wait that ran out as ETIMEDOUT.
 */
#include "os/udpsocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

namespace os {
namespace {

// Port and host go into network byte order here: port 80 is stored as the bytes 00 50, whatever
// the processor's own order.
sockaddr_in ToNative(const UdpAddress_t& address) {
    return {.sin_family = AF_INET,
            .sin_port = htons(address.usPort),
            .sin_addr = {htonl(address.unHost)}};
}

// Reads errno, so nothing may come between the system call and this. A count of bytes sent is
// dropped.
CStatus StatusOf(ssize_t nResult) {
    return nResult < 0 ? CStatus(CError::Last()) : CStatus();
}

UdpAddress_t FromNative(const sockaddr_in& native) {
    return {ntohl(native.sin_addr.s_addr), ntohs(native.sin_port)};
}

} // namespace

std::optional<UdpAddress_t> UdpAddress_t::Parse(const std::string& sHost, uint16_t usPort) {
    in_addr host;
    if (inet_pton(AF_INET, sHost.c_str(), &host) != 1)
        return std::nullopt;
    return UdpAddress_t{ntohl(host.s_addr), usPort};
}

CResult<CUdpSocket> CUdpSocket::Create() {
    CFileDescriptor descriptor(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!descriptor)
        return CError::Last();
    return CUdpSocket(std::move(descriptor));
}

CResult<CUdpSocket> CUdpSocket::CreateBlocking() {
    CFileDescriptor descriptor(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!descriptor)
        return CError::Last();
    return CUdpSocket(std::move(descriptor));
}

CStatus CUdpSocket::AllowBroadcast() {
    return SwitchOn(SO_BROADCAST);
}

CStatus CUdpSocket::AllowAddressReuse() {
    return SwitchOn(SO_REUSEADDR);
}

CStatus CUdpSocket::SwitchOn(int nOption) {
    const int nOn = 1;
    return StatusOf(setsockopt(m_socket.Get(), SOL_SOCKET, nOption, &nOn, sizeof(nOn)));
}

CStatus CUdpSocket::Bind(const UdpAddress_t& address) {
    const sockaddr_in native = ToNative(address);
    return StatusOf(
        bind(m_socket.Get(), reinterpret_cast<const sockaddr*>(&native), sizeof(native)));
}

// Sends nothing: it fixes the peer, after which the kernel delivers datagrams from that address
// alone.
CStatus CUdpSocket::Connect(const UdpAddress_t& address) {
    const sockaddr_in native = ToNative(address);
    return StatusOf(
        connect(m_socket.Get(), reinterpret_cast<const sockaddr*>(&native), sizeof(native)));
}

// After a bind to port 0 this tells which port the kernel chose.
CResult<UdpAddress_t> CUdpSocket::LocalAddress() const {
    sockaddr_in native{};
    socklen_t unSize = sizeof(native);
    if (getsockname(m_socket.Get(), reinterpret_cast<sockaddr*>(&native), &unSize) != 0)
        return CError::Last();
    return FromNative(native);
}

CResult<int> CUdpSocket::SetSendBufferSize(int nBytes) {
    return SetBufferSize(SO_SNDBUF, nBytes);
}

CResult<int> CUdpSocket::SetReceiveBufferSize(int nBytes) {
    return SetBufferSize(SO_RCVBUF, nBytes);
}

CResult<int> CUdpSocket::SetBufferSize(int nOption, int nBytes) {
    if (setsockopt(m_socket.Get(), SOL_SOCKET, nOption, &nBytes, sizeof(nBytes)) != 0)
        return CError::Last();
    // The kernel cuts a size above its limit without failing, so the size is read back. With a
    // limit of 212992, asking for 1000000 reads back 425984 and returns 212992.
    int nGranted = 0;
    socklen_t unSize = sizeof(nGranted);
    if (getsockopt(m_socket.Get(), SOL_SOCKET, nOption, &nGranted, &unSize) != 0)
        return CError::Last();
    // The kernel reports twice what it grants, the second half being its own bookkeeping.
    return nGranted / 2;
}

CStatus CUdpSocket::SetTypeOfService(int nTypeOfService) {
    return StatusOf(
        setsockopt(m_socket.Get(), IPPROTO_IP, IP_TOS, &nTypeOfService, sizeof(nTypeOfService)));
}

CStatus CUdpSocket::SetReceiveTimeout(std::chrono::microseconds timeout) {
    // tv_usec must stay below a million, so whole seconds are split off: 1500000 µs becomes 1 s
    // and 500000 µs. A timeout of zero means to the kernel that a receive waits without end.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
    const timeval native{.tv_sec = seconds.count(), .tv_usec = (timeout - seconds).count()};
    return StatusOf(setsockopt(m_socket.Get(), SOL_SOCKET, SO_RCVTIMEO, &native, sizeof(native)));
}

CStatus CUdpSocket::SendTo(std::span<const std::byte> datagram, const UdpAddress_t& address) {
    const sockaddr_in native = ToNative(address);
    return StatusOf(sendto(m_socket.Get(), datagram.data(), datagram.size(), MSG_NOSIGNAL,
                           reinterpret_cast<const sockaddr*>(&native), sizeof(native)));
}

CResult<size_t> CUdpSocket::Receive(std::span<std::byte> buffer, CDeadline deadline) {
    // A readable socket may still have nothing to give, as when the kernel drops a datagram with a
    // bad checksum. EAGAIN therefore waits again, under the same deadline. A size of 0 is a valid
    // result, since a datagram may be empty.
    while (m_socket.WaitReadable(deadline)) {
        const ssize_t nSize = recv(m_socket.Get(), buffer.data(), buffer.size(), 0);
        if (nSize >= 0)
            return static_cast<size_t>(nSize);
        if (errno != EAGAIN)
            return CError::Last();
    }
    return CError(ETIMEDOUT);
}

CResult<size_t> CUdpSocket::ReceiveFrom(std::span<std::byte> buffer, UdpAddress_t& sender) {
    sockaddr_in native{};
    socklen_t unSize = sizeof(native);
    const ssize_t nSize = recvfrom(m_socket.Get(), buffer.data(), buffer.size(), 0,
                                   reinterpret_cast<sockaddr*>(&native), &unSize);
    // On a blocking socket EAGAIN means that the receive timeout ran out. The sender is left
    // untouched on failure.
    if (nSize < 0)
        return CError(errno == EAGAIN || errno == EWOULDBLOCK ? ETIMEDOUT : errno);
    sender = FromNative(native);
    return static_cast<size_t>(nSize);
}

void CUdpSocket::Shutdown() {
    // An unconnected datagram socket answers ENOTCONN, yet its waiting receiver wakes all the same.
    shutdown(m_socket.Get(), SHUT_RDWR);
}

} // namespace os
