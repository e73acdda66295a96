#include "os/udpsocket.h"

#include <arpa/inet.h>
#include <sys/socket.h>

namespace os {
namespace {

sockaddr_in ToNative(const UdpAddress_t& address) {
    return {.sin_family = AF_INET,
            .sin_port = htons(address.usPort),
            .sin_addr = {htonl(address.unHost)}};
}

CStatus StatusOf(ssize_t nResult) {
    return nResult < 0 ? CStatus(CError::Last()) : CStatus();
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

CStatus CUdpSocket::SendTo(std::span<const std::byte> datagram, const UdpAddress_t& address) {
    const sockaddr_in native = ToNative(address);
    return StatusOf(sendto(m_socket.Get(), datagram.data(), datagram.size(), 0,
                           reinterpret_cast<const sockaddr*>(&native), sizeof(native)));
}

CResult<size_t> CUdpSocket::Receive(std::span<std::byte> buffer, CDeadline deadline) {
    while (m_socket.WaitReadable(deadline)) {
        const ssize_t nSize = recv(m_socket.Get(), buffer.data(), buffer.size(), 0);
        if (nSize >= 0)
            return static_cast<size_t>(nSize);
        if (errno != EAGAIN)
            return CError::Last();
    }
    return CError(ETIMEDOUT);
}

} // namespace os
