#pragma once

#include "tethra/driver_tethra/link/trldatalink.h"

#include "os/udpsocket.h"
#include "vrcore/logflood.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

/// A data link over one UDP socket. The PC's end binds the first free port from the one given
/// and accepts the headset as its peer; an end made with a server address connects to that
/// address and port. Records are packed into datagrams of at most 1408 bytes behind the mode's
/// header, sent under the transmit mutex; a time-critical receive thread checks, unpacks and
/// dispatches what arrives, and answers refused datagrams with notices.
class TRLDataLinkUDP final : public TRLDataLink {
public:
    static constexpr uint16_t k_usDefaultPort = 10400;
    static constexpr int k_nPortsToTry = 100;
    static constexpr int k_nSocketBufferBytes = 24 * 1024 * 1024;
    /// The type of service that "enableQoS" marks datagrams with: expedited forwarding.
    static constexpr int k_nQoSTypeOfService = 0xB8;

    /// A bound end waits on usPort or one of the 99 above it; a connecting end sends to
    /// svRemoteAddress:usPort from svBindAddress, when given.
    TRLDataLinkUDP(ITRLLinkOwner& owner, bool bBind, std::string_view svRemoteAddress,
                   std::string_view svBindAddress, ETRLTransportMode eMode,
                   uint16_t usPort = k_usDefaultPort);
    ~TRLDataLinkUDP() override;

    /// 0 once the socket is bound or connected and its receive thread runs; 1 otherwise.
    int Init() override;
    std::string GetStatusText() const override;
    void Tick() override;
    void Shutdown() override;
    void Reconnect() override;
    bool SendRecord(const TRLRecord_t& record, bool bFlush) override;
    void AcceptPeer() override;
    void ForgetPeer() override;
    bool HasRemoteAddress() const override;
    /// The last sender, while its datagram is being walked; 0 between datagrams.
    uint32_t GetPeerAddressIPv4() const override;
    void PokeControlConnection() override;
    void PrepareForPossibleShutdown() override;
    void SetQoS(bool bOn) override;

    /// The accepted peer's address in host order, 0 without one.
    uint32_t GetAcceptedPeerAddressIPv4() const;
    /// The port bound (bind side) or the one sent to; 0 when binding failed.
    uint16_t GetPort() const { return m_usPort; }
    std::optional<os::UdpAddress_t> GetLocalAddress() const;
    bool IsConnected() const { return m_bConnected; }
    bool IsQoSInUse() const { return m_bQoSInUse; }
    /// A code that answers every datagram instead of processing it; 0 for none.
    void SetForcedNoticeCode(uint32_t unCode) { m_unForcedNoticeCode = unCode; }

    /// The datagram that PrepareForPossibleShutdown made, sent five times 100 ms apart from a new
    /// socket to the peer, by whoever runs it. Empty until prepared; a new one replaces it.
    static std::function<void()> TakePostShutdownAction();

private:
    // A socket address packed into one word so that threads can swap it whole: 0 is none.
    using PackedAddress_t = uint64_t;
    static PackedAddress_t Pack(const os::UdpAddress_t& address);
    static std::optional<os::UdpAddress_t> Unpack(PackedAddress_t unPacked);

    bool OpenSocket();
    bool BindFirstFreePort(os::CUdpSocket& socket);
    bool ConnectToServer(os::CUdpSocket& socket);
    void Disconnect();
    void StopReceiveThread();
    void ReceiveThread();
    void HandleDatagram(std::span<std::byte> datagram, const os::UdpAddress_t& sender);
    bool SendNotice(uint32_t unCode);
    void NoteRefusal();
    bool TransmitPacket(std::optional<os::UdpAddress_t> destination, uint8_t unLastClass);
    bool ShouldDropForTest(int32_t nPercent) const;
    void ApplyRateLimit(size_t unLength);
    void CountEarlyFailure();

    const std::string m_sRemoteAddress;
    const std::string m_sBindAddress;
    const uint16_t m_usConfiguredPort;
    std::atomic<uint16_t> m_usPort;
    size_t m_unHeaderSize = sizeof(TRLOpenHeader_t);

    std::optional<os::CUdpSocket> m_socket;
    std::thread m_receiveThread;
    std::atomic<bool> m_bConnected = false;
    std::atomic<bool> m_bShutDown = false;
    std::atomic<bool> m_bReconnectRequested = false;
    std::atomic<bool> m_bRunning = false;
    std::atomic<uint32_t> m_nQuit = 0;

    std::mutex m_transmitMutex;
    alignas(16) std::array<std::byte, k_unTRLTransmitBufferSize> m_transmitBuffer{};
    size_t m_unFill = sizeof(TRLOpenHeader_t);
    std::atomic<uint32_t> m_unPacketCounter = 0;
    uint32_t m_unWrapCount = 0;
    double m_flRateCredit = 0;
    int64_t m_nLastRateTime = 0;
    std::atomic<int32_t> m_nFailureStreak = 0;

    std::atomic<PackedAddress_t> m_localAddress = 0;
    std::atomic<PackedAddress_t> m_peerAddress = 0;
    std::atomic<PackedAddress_t> m_lastSenderAddress = 0;
    const os::UdpAddress_t m_broadcastAddress{0xFFFFFFFF, k_usDefaultPort};
    std::optional<uint16_t> m_usKnownLocalPort;

    std::atomic<int64_t> m_nLastNoticeTime;
    std::atomic<uint32_t> m_unForcedNoticeCode = 0;
    std::atomic<int64_t> m_nLastRefusalTime;
    /// Any sender may send datagrams that fail the checks, as fast as it likes.
    CLogFlood m_refusalLog;
    std::atomic<int64_t> m_nLastGoodTime = 0;
    std::atomic<int64_t> m_nPeerAcceptTime = 0;

    std::unique_ptr<ITRLControlConnection> m_pControlConnection;
};
