#pragma once

#include "os/filedescriptor.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace os {

/// An IPv4 address and port, both in host byte order.
struct UdpAddress_t {
    uint32_t unHost;
    uint16_t usPort;

    /// Takes dotted text; no name is looked up.
    static std::optional<UdpAddress_t> Parse(const std::string& sHost, uint16_t usPort);
};

/// An IPv4 datagram socket.
class CUdpSocket {
public:
    static CResult<CUdpSocket> Create();

    CStatus AllowBroadcast();
    CStatus AllowAddressReuse();
    CStatus Bind(const UdpAddress_t& address);

    /// Never waits: with the send buffer full, it fails.
    CStatus SendTo(std::span<const std::byte> datagram, const UdpAddress_t& address);

    /// Receives one datagram, cut to the buffer, and returns its size.
    CResult<size_t> Receive(std::span<std::byte> buffer, CDeadline deadline);

private:
    explicit CUdpSocket(CFileDescriptor socket) : m_socket(std::move(socket)) {}
    CStatus SwitchOn(int nOption);

    CFileDescriptor m_socket;
};

} // namespace os
