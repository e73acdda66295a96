#pragma once

#include "os/filedescriptor.h"

#include <chrono>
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
    /// One whose sends wait for room and whose ReceiveFrom waits up to the receive time-out.
    static CResult<CUdpSocket> CreateBlocking();

    CStatus AllowBroadcast();
    CStatus AllowAddressReuse();
    CStatus Bind(const UdpAddress_t& address);
    /// Sends without an address go there, and only its datagrams are received.
    CStatus Connect(const UdpAddress_t& address);
    CResult<UdpAddress_t> LocalAddress() const;

    /// The kernel caps a buffer at its own limit without failing: the size granted comes back.
    CResult<int> SetSendBufferSize(int nBytes);
    CResult<int> SetReceiveBufferSize(int nBytes);
    /// The IPv4 type-of-service byte of every datagram sent.
    CStatus SetTypeOfService(int nTypeOfService);
    CStatus SetReceiveTimeout(std::chrono::microseconds timeout);

    /// A non-blocking socket never waits: with the send buffer full, it fails.
    CStatus SendTo(std::span<const std::byte> datagram, const UdpAddress_t& address);

    /// Receives one datagram, cut to the buffer, and returns its size.
    CResult<size_t> Receive(std::span<std::byte> buffer, CDeadline deadline);
    /// Waits up to the receive time-out (ETIMEDOUT); after Shutdown it returns 0 bytes at once.
    CResult<size_t> ReceiveFrom(std::span<std::byte> buffer, UdpAddress_t& sender);

    /// Wakes a thread waiting in ReceiveFrom; the descriptor stays open until destruction.
    void Shutdown();

private:
    explicit CUdpSocket(CFileDescriptor socket) : m_socket(std::move(socket)) {}
    CStatus SwitchOn(int nOption);
    CResult<int> SetBufferSize(int nOption, int nBytes);

    CFileDescriptor m_socket;
};

} // namespace os
