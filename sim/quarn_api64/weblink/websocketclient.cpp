#include "quarn_api64/weblink/websocketclient.h"

#include "quarn_api64/weblink/loopback.h"

#include "os/system.h"
#include "vrcore/encoding.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <utility>

namespace {

bool SendAll(int nSocket, std::string_view svData) {
    while (!svData.empty()) {
        const ssize_t nSent = send(nSocket, svData.data(), svData.size(), MSG_NOSIGNAL);
        if (nSent <= 0)
            return false;
        svData.remove_prefix(static_cast<size_t>(nSent));
    }
    return true;
}

std::string MakeKey() {
    std::array<uint8_t, 16> nonce{};
    static_cast<void>(os::FillRandom(nonce)); // Any key will do: the server only repeats it.
    return Base64Encode(nonce.data(), nonce.size());
}

} // namespace

std::unique_ptr<CWebSocketClient> CWebSocketClient::Connect(const Handshake_t& handshake,
                                                            int* pnStatus) {
    if (pnStatus)
        *pnStatus = 0;
    const int nSocket = ConnectLoopback(handshake.unPort);
    if (nSocket < 0)
        return nullptr;
    std::unique_ptr<CWebSocketClient> pClient(new CWebSocketClient(nSocket));

    std::string sRequest =
        "GET " + handshake.sPath + " HTTP/1.1\r\nHost: " +
        (handshake.sHost.empty() ? "127.0.0.1:" + std::to_string(handshake.unPort)
                                 : handshake.sHost) +
        "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: " +
        MakeKey() + "\r\n";
    for (const auto& [sName, sValue] : handshake.headers)
        sRequest += sName + ": " + sValue + "\r\n";
    sRequest += "\r\n";
    if (!SendAll(nSocket, sRequest))
        return nullptr;

    const os::CDeadline deadline(std::chrono::seconds(10));
    size_t unEnd;
    while ((unEnd = pClient->m_sBuffer.find("\r\n\r\n")) == std::string::npos) {
        if (!pClient->ReadBytes(pClient->m_sBuffer.size() + 1, deadline))
            return nullptr;
    }
    const std::string sResponse = pClient->m_sBuffer.substr(0, unEnd);
    pClient->m_sBuffer.erase(0, unEnd + 4);
    // "HTTP/1.1 101 Switching Protocols"
    const size_t unSpace = sResponse.find(' ');
    const int nStatus =
        unSpace == std::string::npos ? 0 : std::atoi(sResponse.c_str() + unSpace + 1);
    if (pnStatus)
        *pnStatus = nStatus;
    if (nStatus != 101)
        return nullptr;
    return pClient;
}

CWebSocketClient::~CWebSocketClient() {
    if (m_nSocket >= 0) {
        if (!m_bClosedByServer)
            Send(EOpcode::Close, {});
        close(m_nSocket);
    }
}

void CWebSocketClient::Drop() {
    if (m_nSocket >= 0)
        close(std::exchange(m_nSocket, -1));
}

bool CWebSocketClient::Send(EOpcode eOpcode, std::string_view svData) {
    std::string sFrame;
    sFrame.push_back(static_cast<char>(0x80 | static_cast<uint8_t>(eOpcode)));
    constexpr uint8_t k_unMasked = 0x80;
    if (svData.size() < 126) {
        sFrame.push_back(static_cast<char>(k_unMasked | svData.size()));
    } else if (svData.size() <= UINT16_MAX) {
        sFrame.push_back(static_cast<char>(k_unMasked | 126));
        sFrame.push_back(static_cast<char>(svData.size() >> 8));
        sFrame.push_back(static_cast<char>(svData.size()));
    } else {
        sFrame.push_back(static_cast<char>(k_unMasked | 127));
        for (int nShift = 56; nShift >= 0; nShift -= 8)
            sFrame.push_back(static_cast<char>(uint64_t(svData.size()) >> nShift));
    }
    std::array<uint8_t, 4> mask{};
    static_cast<void>(os::FillRandom(mask)); // The mask need not be secret here.
    sFrame.append(reinterpret_cast<const char*>(mask.data()), mask.size());
    for (size_t unByte = 0; unByte < svData.size(); ++unByte)
        sFrame.push_back(static_cast<char>(svData[unByte] ^ mask[unByte % 4]));
    return m_nSocket >= 0 && SendAll(m_nSocket, sFrame);
}

bool CWebSocketClient::WaitReadable(os::CDeadline deadline) {
    pollfd poll{.fd = m_nSocket, .events = POLLIN, .revents = 0};
    const auto remaining =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline.Remaining());
    return ::poll(&poll, 1, static_cast<int>(remaining.count())) > 0;
}

bool CWebSocketClient::ReadBytes(size_t unCount, os::CDeadline deadline) {
    while (m_sBuffer.size() < unCount) {
        if (!WaitReadable(deadline))
            return false;
        char buffer[16384];
        const ssize_t nRead = recv(m_nSocket, buffer, sizeof(buffer), 0);
        if (nRead <= 0) {
            m_bClosedByServer = true;
            return false;
        }
        m_sBuffer.append(buffer, static_cast<size_t>(nRead));
    }
    return true;
}

std::optional<CWebSocketClient::Frame_t> CWebSocketClient::ReadFrame(os::CDeadline deadline) {
    if (!ReadBytes(2, deadline))
        return std::nullopt;
    const auto Byte = [this](size_t unIndex) { return static_cast<uint8_t>(m_sBuffer[unIndex]); };
    size_t unHeader = 2;
    uint64_t ulLength = Byte(1) & 0x7f;
    if (ulLength >= 126) {
        const size_t unExtra = ulLength == 126 ? 2 : 8;
        if (!ReadBytes(2 + unExtra, deadline))
            return std::nullopt;
        ulLength = 0;
        for (size_t unByte = 0; unByte < unExtra; ++unByte)
            ulLength = (ulLength << 8) | Byte(2 + unByte);
        unHeader += unExtra;
    }
    const bool bMasked = Byte(1) & 0x80;
    const size_t unMaskSize = bMasked ? 4 : 0;
    if (!ReadBytes(unHeader + unMaskSize + ulLength, deadline))
        return std::nullopt;
    Frame_t frame{static_cast<EOpcode>(Byte(0) & 0x0f),
                  m_sBuffer.substr(unHeader + unMaskSize, ulLength)};
    for (size_t unByte = 0; bMasked && unByte < frame.sData.size(); ++unByte)
        frame.sData[unByte] = static_cast<char>(frame.sData[unByte] ^ Byte(unHeader + unByte % 4));
    m_sBuffer.erase(0, unHeader + unMaskSize + ulLength);
    return frame;
}

std::optional<CWebSocketClient::Frame_t> CWebSocketClient::Receive(os::CDeadline deadline) {
    while (!IsClosed()) {
        std::optional<Frame_t> frame = ReadFrame(deadline);
        if (!frame)
            return std::nullopt;
        switch (frame->eOpcode) {
        case EOpcode::Text:
        case EOpcode::Binary:
            return frame;
        case EOpcode::Ping:
            Send(EOpcode::Pong, frame->sData);
            break;
        case EOpcode::Close:
            Send(EOpcode::Close, {}); // The answer that lets the server end the connection.
            m_bClosedByServer = true;
            return std::nullopt;
        default:
            break;
        }
    }
    return std::nullopt;
}
