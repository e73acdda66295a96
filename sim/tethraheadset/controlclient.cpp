#include "tethraheadset/controlclient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>

std::optional<CControlClient> CControlClient::Connect(const std::string& sHost, uint16_t usPort,
                                                      const std::string& sBindAddress) {
    os::CFileDescriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP));
    if (!socket)
        return std::nullopt;
    if (!sBindAddress.empty()) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        if (inet_pton(AF_INET, sBindAddress.c_str(), &local.sin_addr) != 1 ||
            ::bind(socket.Get(), reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0)
            return std::nullopt;
    }
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(usPort);
    if (inet_pton(AF_INET, sHost.c_str(), &remote.sin_addr) != 1 ||
        ::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&remote), sizeof(remote)) != 0)
        return std::nullopt;
    return CControlClient(std::move(socket));
}

bool CControlClient::SendBytes(const void* pData, size_t unSize) {
    const auto* pBytes = static_cast<const std::byte*>(pData);
    while (unSize > 0 && m_socket) {
        const ssize_t nSent = ::send(m_socket.Get(), pBytes, unSize, MSG_NOSIGNAL);
        if (nSent < 0 && errno == EINTR)
            continue;
        if (nSent <= 0)
            return false;
        pBytes += nSent;
        unSize -= static_cast<size_t>(nSent);
    }
    return unSize == 0;
}

bool CControlClient::SendFrame(EControlConnectMessageType eType, std::string_view svPayload) {
    bool bSent = false;
    EncodeControlFrame(eType, svPayload.data(), svPayload.size(),
                       [&](const void* pData, size_t unSize) { bSent = SendBytes(pData, unSize); });
    return bSent;
}

bool CControlClient::ReadSome(os::CDeadline deadline) {
    if (m_bClosed || !m_socket)
        return false;
    std::array<std::byte, 4096> chunk;
    bool bWait = true;
    for (;;) {
        if (bWait && !m_socket.WaitReadable(deadline))
            break;
        const ssize_t nRead = ::recv(m_socket.Get(), chunk.data(), chunk.size(), MSG_DONTWAIT);
        if (nRead > 0) {
            m_received.insert(m_received.end(), chunk.begin(), chunk.begin() + nRead);
            bWait = false;
            continue;
        }
        if (nRead < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            if (!bWait)
                break;
            continue;
        }
        m_bClosed = true; // closed by the PC, or reset
        break;
    }
    DecodeControlFrames(
        m_received, [this](EControlConnectMessageType eType, const void* pData, size_t unSize) {
            if (eType == ControlConnectMessage_Ack)
                ++m_nAcks;
            m_frames.push_back({eType, std::string(static_cast<const char*>(pData), unSize)});
        });
    return !m_bClosed;
}

std::vector<CControlClient::Frame_t> CControlClient::TakeFrames() {
    return std::exchange(m_frames, {});
}

uint16_t CControlClient::LocalPort() const {
    sockaddr_in local{};
    socklen_t unLength = sizeof(local);
    if (getsockname(m_socket.Get(), reinterpret_cast<sockaddr*>(&local), &unLength) != 0)
        return 0;
    return ntohs(local.sin_port);
}
