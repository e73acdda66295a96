/*
 * Carries the records of one data link as UDP datagrams, either from a bound port that waits for
 * its peer or from a socket connected to a configured address. SendRecord gathers records in one
 * transmit buffer, and TransmitPacket seals and sends it with the transmit mutex held. A receive
 * thread passes each datagram to HandleDatagram, which decides whether the sender may speak, opens
 * the datagram and dispatches its records. Send failures and QoS changes only raise a reconnect
 * request; Tick carries it out, because reopening the socket joins the receive thread.
 */
#include "tethra/driver_tethra/link/trldatalinkudp.h"

#include "os/clock.h"
#include "vrcore/log.h"
#include "vrcore/thread.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Ten seconds before the clock's zero, in microseconds like the times below. It lies further back
// than the intervals measured against it, so a first notice or error log passes even at clock 0.
constexpr int64_t k_nNever = -10'000'000;
constexpr int64_t k_nNoticeInterval = 500'000;
constexpr int64_t k_nPeerSettleTime = 4'000'000;
constexpr int64_t k_nRefusalHoldOff = 1'000'000;
constexpr int64_t k_nPeerActiveTime = 3'000'000;
constexpr uint32_t k_unDefaultReceiveTimeout = 10'000;
constexpr int k_nMaxSendAttempts = 12;
constexpr int k_nReconnectStreak = 50;
constexpr int k_nEarlyReconnectStreak = 200;
// In bytes: the most that an idle link can save up for a burst.
constexpr double k_flMinRateCredit = -20000;
constexpr int k_nWireColumn = 0;
constexpr uint8_t k_unShutdownMessageType = 19;

std::mutex g_postShutdownMutex;
// Kept outside the link, so that the action can still be taken and run after the link is
// destroyed.
std::function<void()> g_postShutdownAction;
// Shared by all links of the process, so a failing network logs about one line a second in total.
std::atomic<int64_t> g_nLastSendErrorLog = k_nNever;

std::string DottedText(uint32_t unHost) {
    const in_addr address{htonl(unHost)};
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof(text));
    return text;
}

bool IsPrivateAddress(uint32_t unHost) {
    return (unHost >> 24) == 10 || (unHost >> 20) == (172 << 4 | 1) ||
           (unHost >> 16) == (192 << 8 | 168);
}

// Spins because a sleep of this length could last far longer than asked. It keeps a core busy, so
// it suits only very short waits.
void BusyWaitMicroseconds(int64_t nMicroseconds) {
    const int64_t nUntil = TRLGetMicroseconds() + nMicroseconds;
    while (TRLGetMicroseconds() < nUntil) {
    }
}

} // namespace

// Opens nothing yet: the socket and the receive thread come with Init. The configured port is kept
// apart from m_usPort, which later holds the port really bound.
TRLDataLinkUDP::TRLDataLinkUDP(ITRLLinkOwner& owner, bool bBind, std::string_view svRemoteAddress,
                               std::string_view svBindAddress, ETRLTransportMode eMode,
                               uint16_t usPort)
    : TRLDataLink(owner, bBind), m_sRemoteAddress(svRemoteAddress), m_sBindAddress(svBindAddress),
      m_usConfiguredPort(usPort), m_usPort(usPort), m_nLastNoticeTime(k_nNever),
      m_nLastRefusalTime(k_nNever) {
    m_eTransportMode = eMode;
    LogInfo("UDP Driver\n");
}

// The receive thread uses this object, and destroying a std::thread that is still joinable ends
// the process, so the thread must be joined here at the latest.
TRLDataLinkUDP::~TRLDataLinkUDP() {
    if (!m_bShutDown)
        Shutdown();
}

TRLDataLinkUDP::PackedAddress_t TRLDataLinkUDP::Pack(const os::UdpAddress_t& address) {
    return uint64_t{1} << 48 | uint64_t{address.unHost} << 16 | address.usPort;
}

std::optional<os::UdpAddress_t> TRLDataLinkUDP::Unpack(PackedAddress_t unPacked) {
    if (unPacked == 0)
        return std::nullopt;
    // The cast to 32 bits cuts off the marker bit, which the shift has moved to bit 32.
    return os::UdpAddress_t{static_cast<uint32_t>(unPacked >> 16), static_cast<uint16_t>(unPacked)};
}

int TRLDataLinkUDP::Init() {
    if (m_bShutDown)
        return 1;
    const ETRLTransportMode eMode = m_eTransportMode;
    if (eMode != TRLTransportMode_Open && eMode != TRLTransportMode_Mid0 &&
        eMode != TRLTransportMode_Aes0) {
        LogInfo("ERROR: Could not initialize UDP driver; unknown session type requested.");
        return 1;
    }
    // The header's size depends on the mode, and records are laid down behind that space so that
    // sealing can work in place. A fill equal to the header size therefore means an empty buffer.
    m_unHeaderSize = TRLHeaderSize(eMode);
    m_unFill = m_unHeaderSize;
    // Without a socket of its own the link would report success and publish a port that
    // another program holds.
    if (!OpenSocket())
        return 1;
    TRLDataLink::Init();
    // A repeated Init must stop the old control connection before its replacement is created.
    if (m_pControlConnection)
        m_pControlConnection->Stop();
    m_pControlConnection = Owner().CreateControlConnection(*this);
    // An owner that supplies no control connection still gets success; only a connection that
    // fails to start gives 1.
    return m_pControlConnection && !m_pControlConnection->Start() ? 1 : 0;
}

void TRLDataLinkUDP::Reconnect() {
    OpenSocket();
}

// Replaces the socket and its receive thread. Must not run on the receive thread, which would then
// have to join itself. The new socket stays local until it is bound or connected, so after a
// failure m_socket is empty and sends are refused.
bool TRLDataLinkUDP::OpenSocket() {
    if (m_bShutDown)
        return false;
    m_nFailureStreak = 0;
    m_nPeerAcceptTime = TRLGetMicroseconds();
    // Disconnecting joins the receive thread: it reads from the socket that is about to close.
    const bool bJoining = m_receiveThread.joinable();
    if (bJoining)
        LogInfo("TRLDataLinkUDP::Reconnect() Joining Thread %p",
                reinterpret_cast<void*>(m_receiveThread.native_handle()));
    Disconnect();
    if (bJoining)
        LogInfo("TRLDataLinkUDP::Reconnect() Join Complete");

    auto socket = os::CUdpSocket::CreateBlocking();
    if (!socket) {
        LogInfo("Error: Could not create socket: %d\n", socket.Error().Code());
        return false;
    }
    // Cleared first, so that it stays false when QoS is off or the system refuses the mark.
    m_bQoSInUse = false;
    if (m_bQoSRequested) {
        // No network stack here offers a flow reservation; the type of service marks the traffic.
        LogInfo("TRLDataLinkUDP: No QOS service found (But created socket anyway)");
        m_bQoSInUse = static_cast<bool>(socket->SetTypeOfService(k_nQoSTypeOfService));
        LogInfo("TRLDataLinkUDP: QoS marks datagrams with type of service 0x%02x: %s",
                k_nQoSTypeOfService, m_bQoSInUse ? "ok" : "refused");
    } else {
        LogInfo("TRLDataLinkUDP: QoS is disabled");
    }
    // ForgetPeer leaves this address alone on the connecting end, so it is cleared here and set
    // again by ConnectToServer.
    m_peerAddress = 0;
    // The receive time-out follows the frame period in whole milliseconds: 11,111 µs gives 11 ms.
    // Periods up to 1000 µs or above 999,999 µs use 10 ms instead, so the division never yields 0,
    // which for a socket time-out commonly means waiting without end.
    const uint32_t unPeriod = Owner().GetFramePeriodMicroseconds();
    const uint32_t unTimeout =
        unPeriod > 1000 && unPeriod <= 999'999 ? unPeriod : k_unDefaultReceiveTimeout;
    if (!socket->SetReceiveTimeout(std::chrono::milliseconds(unTimeout / 1000)))
        LogInfo("TRLDataLinkUDP: could not set the receive time-out");

    // After a failure here the link stays unconnected. Refused sends then add up in
    // CountEarlyFailure until it asks for another attempt.
    if (IsBindSide() ? !BindFirstFreePort(*socket) : !ConnectToServer(*socket))
        return false;

    {
        // Senders use the socket and the fill under this mutex. Resetting the fill drops records
        // gathered for the old socket.
        const std::scoped_lock lock(m_transmitMutex);
        m_socket = std::move(*socket);
        m_unFill = m_unHeaderSize;
    }
    m_nQuit = 0;
    // Must be set before the thread starts, or its loop would end at once.
    m_bRunning = true;
    m_bConnected = true;
    m_receiveThread = std::thread(&TRLDataLinkUDP::ReceiveThread, this);
    ForgetPeer();
    LogInfo("TRLDataLinkUDP::Reconnect() Thread Create Complete");
    return true;
}

// Tries ports upward from the configured one. The counter is an int so that it can pass 65,535 and
// end the loop, where a 16-bit one would wrap to 0. Each reopening starts again at the configured
// port, so m_usPort may change.
bool TRLDataLinkUDP::BindFirstFreePort(os::CUdpSocket& socket) {
    // No address reuse: on Linux it would let a second driver share the port, and the probe
    // would never move on to a free one.
    for (int nPort = m_usConfiguredPort;
         nPort < m_usConfiguredPort + k_nPortsToTry && nPort <= 0xFFFF; ++nPort) {
        if (!socket.Bind({0, static_cast<uint16_t>(nPort)})) {
            LogInfo("Error: Could not bind socket\n");
            continue;
        }
        LogInfo("Socket bound to port %d\n", nPort);
        const auto granted = socket.SetSendBufferSize(k_nSocketBufferBytes);
        if (!granted || *granted < k_nSocketBufferBytes)
            LogInfo("warning: could not set socket buffer size\n");
        m_usPort = static_cast<uint16_t>(nPort);
        if (const auto local = socket.LocalAddress())
            m_localAddress = Pack(*local);
        return true;
    }
    LogWithLevel(LogLevel_Error, "Error: UDP Could not bind socket\n");
    m_usPort = 0;
    return false;
}

bool TRLDataLinkUDP::ConnectToServer(os::CUdpSocket& socket) {
    const auto peer = os::UdpAddress_t::Parse(m_sRemoteAddress, m_usConfiguredPort);
    LogInfo("Pairing to address: %s\n", m_sRemoteAddress.c_str());
    if (!peer || peer->unHost == 0xFFFFFFFF)
        LogWithLevel(LogLevel_Error, "Pairing to broadcast address not allowed.\n");
    const auto granted = socket.SetReceiveBufferSize(k_nSocketBufferBytes);
    if (!granted || *granted < k_nSocketBufferBytes)
        LogInfo("warning: could not set socket buffer size\n");
    if (!m_sBindAddress.empty())
        LogInfo("Binding UDP socket to %s\n", m_sBindAddress.c_str());
    if (!socket.AllowBroadcast())
        LogInfo("Unable to set UDP socket to SO_BROADCAST\n");
    // Without a remote address the socket stays unconnected and no peer is stored. Host
    // information requests can still go out, since they use the broadcast address.
    if (m_sRemoteAddress.empty())
        return true;
    if (!peer) {
        LogInfo("Fatal: Bad server address with -c [server] : %s\n", m_sRemoteAddress.c_str());
        LogInfo("TRLDataLinkUDP::Reconnect() Failure");
        return false;
    }
    const auto bindHost =
        os::UdpAddress_t::Parse(m_sBindAddress.empty() ? "0.0.0.0" : m_sBindAddress, 0);
    // A reconnect asks for the local port used before, so that the peer sees the same sender; from
    // another port it would count as a replacement. Port 0 lets the system choose. If binding
    // fails, connecting picks a local port by itself.
    if (!m_sBindAddress.empty() || m_usKnownLocalPort) {
        const os::UdpAddress_t local{bindHost ? bindHost->unHost : 0,
                                     m_usKnownLocalPort.value_or(0)};
        if (!socket.Bind(local))
            LogInfo("Error: Could not bind socket\n");
    }
    if (const os::CStatus connected = socket.Connect(*peer); !connected) {
        LogInfo("Error: Could not connect to host connect(%d)\n", connected.Error().Code());
        LogInfo("TRLDataLinkUDP::Reconnect() Failure");
        return false;
    }
    m_peerAddress = Pack(*peer);
    if (const auto local = socket.LocalAddress()) {
        m_localAddress = Pack(*local);
        m_usKnownLocalPort = local->usPort;
    }
    return true;
}

// The order matters: the flags go down first so that the loop ends once woken, then the thread is
// joined, and only then is the socket destroyed, because the thread reads m_socket without a lock.
void TRLDataLinkUDP::Disconnect() {
    LogInfo("TRLDataLinkUDP::Disconnect()");
    m_bRunning = false;
    m_bConnected = false;
    ForgetPeer();
    StopReceiveThread();
    // Taken only after the join: a record handler on the receive thread that sends needs this
    // mutex, and holding it during the join would block both.
    const std::scoped_lock lock(m_transmitMutex);
    m_socket.reset();
}

void TRLDataLinkUDP::StopReceiveThread() {
    if (!m_receiveThread.joinable())
        return;
    // The thread may wait in recvfrom: shutting the socket down wakes it, and the descriptor
    // stays open until it has left.
    if (m_socket)
        m_socket->Shutdown();
    m_receiveThread.join();
}

void TRLDataLinkUDP::Shutdown() {
    // Set before anything is closed, so that a tick still to come cannot open the socket again.
    m_bShutDown = true;
    LogInfo("TRLDataLinkUDP::Shutdown(); m_nQuit = %u\n", m_nQuit.load());
    // Makes SendRecord refuse without counting a failure, so that closing does not ask for a
    // reconnect.
    m_nQuit = 1;
    Disconnect();
    LogInfo("TRLDataLinkUDP::Shutdown(); Disconnect() complete\n");
    LogInfo("TRLDataLinkUDP::Shutdown(); Thread Join Complete.\n");
    if (m_pControlConnection) {
        m_pControlConnection->Stop();
        m_pControlConnection.reset();
    }
}

std::string TRLDataLinkUDP::GetStatusText() const {
    char text[64];
    snprintf(text, sizeof(text), "UDP BIND: %d CONN: %d\n", IsBindSide() ? 1 : 0,
             m_bConnected ? 1 : 0);
    return text;
}

bool TRLDataLinkUDP::HasRemoteAddress() const {
    return !m_bShutDown && !m_sRemoteAddress.empty() && m_sRemoteAddress != "0.0.0.0";
}

// The sender of the datagram in hand, not necessarily the accepted peer. It becomes 0 once a
// datagram's records are dispatched, while a refused datagram leaves its sender here.
uint32_t TRLDataLinkUDP::GetPeerAddressIPv4() const {
    const auto sender = Unpack(m_lastSenderAddress);
    return sender ? sender->unHost : 0;
}

uint32_t TRLDataLinkUDP::GetAcceptedPeerAddressIPv4() const {
    const auto peer = Unpack(m_peerAddress);
    // The connecting end stores the peer's address before the peer is accepted, hence the second
    // test.
    return peer && HasPeer() ? peer->unHost : 0;
}

std::optional<os::UdpAddress_t> TRLDataLinkUDP::GetLocalAddress() const {
    return Unpack(m_localAddress);
}

void TRLDataLinkUDP::PokeControlConnection() {
    if (m_pControlConnection)
        m_pControlConnection->Poke();
}

void TRLDataLinkUDP::SetQoS(bool bOn) {
    // A repeated value must not cost the link a reconnect.
    if (bOn == m_bQoSRequested)
        return;
    m_bQoSRequested = bOn;
    if (IsBindSide()) {
        m_nPeerAcceptTime = TRLGetMicroseconds();
        ForgetPeer();
    }
    // The value arrives on the receive thread, which a reconnect has to join: the next tick
    // does it.
    m_bReconnectRequested = true;
}

// The binding end takes the sender of the current datagram as its peer, so this has to be called
// while that datagram's records are being dispatched. Afterwards the sender is cleared and the
// peer's address would be empty.
void TRLDataLinkUDP::AcceptPeer() {
    if (IsBindSide()) {
        const PackedAddress_t unSender = m_lastSenderAddress;
        m_peerAddress = unSender;
        const auto sender = Unpack(unSender);
        // Only private addresses are written out in the text; others appear as "Public".
        SetPeerAddressText(!sender                            ? "Unknown"
                           : IsPrivateAddress(sender->unHost) ? DottedText(sender->unHost)
                                                              : "Public");
        m_nPeerAcceptTime = TRLGetMicroseconds();
    }
    TRLDataLink::AcceptPeer();
}

// On the binding end this also clears the times that hold off other hosts, so the next one can be
// accepted at once. The connecting end keeps its configured address, which it still has to send
// to.
void TRLDataLinkUDP::ForgetPeer() {
    if (IsBindSide()) {
        m_nLastRefusalTime = k_nNever;
        m_nLastGoodTime = 0;
        m_peerAddress = 0;
    }
    TRLDataLink::ForgetPeer();
}

void TRLDataLinkUDP::Tick() {
    if (m_pControlConnection)
        m_pControlConnection->Poll();
    if (m_bReconnectRequested) {
        OpenSocket();
        // Cleared only after the attempt: while the request stands, the failure counters add and
        // log no second one.
        m_bReconnectRequested = false;
    }
    TRLDataLink::Tick();
}

// True means that the record was put in the buffer, not that it was sent: it may wait for later
// records, and a failed transmission is not reported here.
bool TRLDataLinkUDP::SendRecord(const TRLRecord_t& record, bool bFlush) {
    const TRLRecordHeader_t& header = record.header;
    if (header.usLength > k_unTRLMaxRecordPayload) {
        LogInfo("WARNING: Packet was XMITTed that was too big. [%d %d %d %d / %d]\n",
                header.unClass, header.unType, header.usSequence, header.usExtra, header.usLength);
        return false;
    }
    // Host information requests may go out before the link is connected, since they serve to find
    // a peer. Other classes are refused, and counted unless the link is quitting.
    if (m_nQuit || !(m_bConnected || header.unClass == TRLRecordClass_HostInfoRequest)) {
        if (!m_nQuit)
            CountEarlyFailure();
        return false;
    }
    const bool bToSender = header.unClass == TRLRecordClass_ReplyToSender;
    const bool bBroadcast = header.unClass == TRLRecordClass_HostInfoRequest;
    const auto destination = bBroadcast  ? std::optional(m_broadcastAddress)
                             : bToSender ? Unpack(m_lastSenderAddress)
                                         : Unpack(m_peerAddress);
    const std::scoped_lock lock(m_transmitMutex);
    const size_t unSize = record.WireSize();
    // One datagram has one destination. Records already waiting go to the peer first when the new
    // one does not fit or is meant for somebody else.
    if (m_unFill > m_unHeaderSize &&
        (m_unFill + unSize > k_unTRLMaxDatagram || bBroadcast || bToSender))
        TransmitPacket(Unpack(m_peerAddress), header.unClass);
    std::memcpy(m_transmitBuffer.data() + m_unFill, &record, unSize);
    m_unFill += unSize;
    // Broadcasts and replies leave at once, so they never share a datagram with records for the
    // peer.
    if (bFlush || m_unFill > k_unTRLFlushFill || bBroadcast || bToSender)
        TransmitPacket(destination, header.unClass);
    return true;
}

void TRLDataLinkUDP::CountEarlyFailure() {
    // The streak is shared with TransmitPacket and ends with a successful send or a reopened
    // socket. Here the 201st failure in a row asks for the reconnect.
    const int32_t nStreak = ++m_nFailureStreak;
    if (nStreak > k_nEarlyReconnectStreak && !m_bReconnectRequested) {
        LogInfo("Early TX Failure Streak Hit %d; Aborting and reconnecting.\n", nStreak);
        m_bReconnectRequested = true;
    }
}

bool TRLDataLinkUDP::ShouldDropForTest(int32_t nPercent) const {
    // 0 and the default of -1 switch the test off, 25 drops about a quarter and 100 drops
    // everything.
    return nPercent > 0 && std::rand() % 100 < nPercent;
}

// The caller holds m_transmitMutex. The buffer counts as empty from the start, so whatever fails
// below loses its records; those of class 2 are repeated by the timed retry.
bool TRLDataLinkUDP::TransmitPacket(std::optional<os::UdpAddress_t> destination,
                                    uint8_t unLastClass) {
    const size_t unContent = m_unFill;
    m_unFill = m_unHeaderSize;
    if (!destination || !m_socket)
        return false;
    // Only the low 16 bits go to the seal as the counter, with the number of wraps beside them.
    // Counter 65,536 is passed as 0 with a wrap count one higher, which tells it from the earlier
    // 0.
    const uint32_t unCounter = m_unPacketCounter++;
    if ((unCounter & 0xFFFF) == 0)
        ++m_unWrapCount;
    const size_t unWire = TRLSealDatagram(m_eTransportMode, m_transmitBuffer, unContent,
                                          static_cast<uint16_t>(unCounter), m_unWrapCount,
                                          m_unSessionId, m_pTransmitEngine.get());
    if (unWire == 0) {
        ReportTxErrors(1);
        return false;
    }
    // Dropped only after taking a counter, so that the receiver sees a gap as it would after a
    // real loss.
    if (ShouldDropForTest(m_nTransmitFailFuzz) ||
        (unLastClass == TRLRecordClass_Video && ShouldDropForTest(m_nVideoTransmitFailFuzz)))
        return true;

    const std::span<const std::byte> datagram(m_transmitBuffer.data(), unWire);
    // A failing link tries less and less, so that senders are not held up: 12 attempts at first, 9
    // after three lost datagrams in a row, and one from the eleventh on.
    const int nAttempts = std::max(1, k_nMaxSendAttempts - m_nFailureStreak.load());
    for (int nAttempt = 0; nAttempt < nAttempts; ++nAttempt) {
        ApplyRateLimit(unWire);
        const os::CStatus sent = m_socket->SendTo(datagram, *destination);
        if (sent) {
            Owner().AddFrameLogBytes(k_nWireColumn, static_cast<uint32_t>(unWire));
            m_nFailureStreak = 0;
            NoteDatagramSent();
            return true;
        }
        const int64_t nNow = TRLGetMicroseconds();
        if (nNow - g_nLastSendErrorLog > 1'000'000) {
            g_nLastSendErrorLog = nNow;
            LogInfo("sendto error %d (return value: %d)\n", sent.Error().Code(), -1);
            os::SleepFor(std::chrono::milliseconds(1));
        }
        // The mutex is held meanwhile, so twelve failed attempts keep other senders waiting for at
        // least 1.2 ms.
        BusyWaitMicroseconds(100);
    }
    ReportTxErrors(1);
    // Counts datagrams given up, not single attempts. The 51st in a row asks for a reconnect,
    // which the next tick performs.
    const int32_t nStreak = ++m_nFailureStreak;
    if (nStreak > k_nReconnectStreak && !m_bReconnectRequested) {
        LogInfo("TX Failure Streak Hit %d; Aborting and reconnecting.\n", nStreak);
        m_bReconnectRequested = true;
    }
    return false;
}

// Runs before each attempt, so repeated attempts are charged as well. At 100 Mbps each elapsed
// microsecond pays off 12.5 bytes; a datagram of 1,400 bytes costs 1,500 with the fixed 100, which
// is 120 µs.
void TRLDataLinkUDP::ApplyRateLimit(size_t unLength) {
    const float flLimit = m_flRateLimitMbps;
    if (flLimit <= 0)
        return;
    const int64_t nNow = TRLGetMicroseconds();
    const int64_t nElapsed = m_nLastRateTime == 0 ? 0 : nNow - m_nLastRateTime;
    m_nLastRateTime = nNow;
    // Credit is in bytes: what was sent beyond the limit, less what the elapsed time allowed.
    m_flRateCredit = m_flRateCredit - static_cast<double>(nElapsed) * flLimit * 0.125 +
                     static_cast<double>(unLength) + 100;
    if (m_flRateCredit > 0) {
        const double flWait = m_flRateCredit / (flLimit * 125000.0) * 1'000'000.0;
        // Waits are cut to whole milliseconds, so a debt of 900 µs does not sleep. It stays in the
        // credit and adds to the next datagram's.
        os::SleepFor(std::chrono::milliseconds(static_cast<int64_t>(flWait / 1000)));
    }
    // Limits what a pause can save up: 20,000 bytes are 1.6 ms at 100 Mbps.
    if (m_flRateCredit < k_flMinRateCredit)
        m_flRateCredit = k_flMinRateCredit;
}

// Answers the last sender at most once in 500 ms, however many datagrams are refused. Callers that
// log only on true share that limit.
bool TRLDataLinkUDP::SendNotice(uint32_t unCode) {
    const int64_t nNow = TRLGetMicroseconds();
    if (nNow - m_nLastNoticeTime < k_nNoticeInterval)
        return false;
    const auto sender = Unpack(m_lastSenderAddress);
    if (!sender || !m_socket)
        return false;
    m_nLastNoticeTime = nNow;
    // Goes out unsealed even in the modes with keys, so that an end whose keys do not match can
    // still read why it is refused.
    const TRLNotice_t notice{k_unTRLNoticeMagic, unCode, 0};
    return static_cast<bool>(m_socket->SendTo(std::as_bytes(std::span(&notice, 1)), *sender));
}

void TRLDataLinkUDP::NoteRefusal() {
    m_nLastRefusalTime = TRLGetMicroseconds();
}

void TRLDataLinkUDP::ReceiveThread() {
    SetThreadNameForDebugger("TRLDataLinkUDP::RXThread");
    ThreadSetPriority(ThreadGetCurrentId(), k_nThreadPriorityTimeCritical);
    alignas(16) std::array<std::byte, k_unTRLReceiveBufferSize> buffer;
    while (m_bRunning) {
        os::UdpAddress_t sender{};
        const auto received = m_socket->ReceiveFrom(buffer, sender);
        // Disconnect clears the flag before waking the wait, so it is tested again before the
        // result is used. Time-outs and errors simply start the next wait.
        if (!m_bRunning)
            break;
        if (!received || *received == 0)
            continue;
        HandleDatagram(std::span(buffer).first(*received), sender);
    }
    LogInfo("TRLDataLinkUDP::RXThread() Cleaned up\n");
}

void TRLDataLinkUDP::HandleDatagram(std::span<std::byte> datagram, const os::UdpAddress_t& sender) {
    // Stored before the checks, because the notices that refuse a datagram are sent to this
    // address.
    m_lastSenderAddress = Pack(sender);
    const int64_t nNow = TRLGetMicroseconds();
    const auto peer = Unpack(m_peerAddress);
    const bool bSameAddress = peer && Pack(*peer) == Pack(sender);
    const bool bSameHost = peer && peer->unHost == sender.unHost;

    if (Owner().IsShutdownPending()) {
        SendNotice(TRLNotice_ShuttingDown);
        return;
    }
    // A sender that would replace the peer does so only once its datagram has passed the
    // checks: one forged datagram must not evict the headset.
    bool bReplacesPeer = false;
    // The same host on another port, such as a headset program that was restarted, need not wait
    // for the old peer to fall silent.
    if (bSameHost && !bSameAddress) {
        bReplacesPeer = HasPeer();
    } else if (!bSameHost && peer && nNow - m_nPeerAcceptTime > k_nPeerSettleTime) {
        // For a second after a refusal, datagrams from other hosts are dropped without an answer.
        if (nNow - m_nLastRefusalTime < k_nRefusalHoldOff)
            return;
        // A peer last heard 2 s ago keeps the link and the other host is told that it is taken.
        // After 3 s of silence the newcomer goes on to the checks below.
        if (nNow - m_nLastGoodTime < k_nPeerActiveTime) {
            SendNotice(TRLNotice_LinkTaken);
            return;
        }
        bReplacesPeer = HasPeer();
    }
    if (ShouldDropForTest(m_nReceiveFailFuzz))
        return;

    // Notices are unsealed and known by their exact size and magic word. A datagram of this size
    // without the magic is opened like any other. Only the current peer's notices reach the owner;
    // the rest are dropped.
    if (datagram.size() == sizeof(TRLNotice_t)) {
        TRLNotice_t notice;
        std::memcpy(&notice, datagram.data(), sizeof(notice));
        if (notice.unMagic == k_unTRLNoticeMagic) {
            if (bSameAddress)
                Owner().OnNotice(notice.unCode, *this);
            return;
        }
    }

    const TRLOpened_t opened =
        TRLOpenDatagram(m_eTransportMode, datagram, m_unSessionId, m_pReceiveEngine.get());
    switch (opened.eResult) {
    case ETRLOpenResult::Accepted:
        break;
    case ETRLOpenResult::WrongIdentifier:
        NoteRefusal();
        if (m_eTransportMode == TRLTransportMode_Aes0) {
            // Logging only when the notice went out keeps a stream of bad datagrams from filling
            // the log.
            if (SendNotice(TRLNotice_WrongIdentifier))
                m_refusalLog.Log(
                    LogLevel_Info,
                    "Warning: packet received with wrong identifier. Expected 0x02...... got: %08x",
                    opened.unBadWord);
        } else {
            m_refusalLog.Log(LogLevel_Info, "Warning: res field incorrect [clear mode] %04x\n",
                             opened.unBadWord);
            SendNotice(TRLNotice_WrongIdentifier);
        }
        return;
    case ETRLOpenResult::BadTrailer:
        NoteRefusal();
        if (SendNotice(TRLNotice_BadCheck))
            m_refusalLog.Log(LogLevel_Info,
                             "Warning: res field incorrect [encryption mode] %08x on packet size "
                             "%zu\n",
                             opened.unBadWord, datagram.size());
        return;
    case ETRLOpenResult::BadCheck:
        // The check words would give the session ID away, so only the size is logged.
        m_refusalLog.Log(LogLevel_Info,
                         "Warning: received packet with invalid session ID (%zu bytes)\n",
                         datagram.size());
        NoteRefusal();
        SendNotice(TRLNotice_BadCheck);
        return;
    default:
        return;
    }

    TrackRxSequence(opened.usPacketCounter, 16);
    // Must come before the dispatch: the new sender's records may lead to AcceptPeer, whose result
    // this would otherwise undo.
    if (bReplacesPeer)
        ForgetPeer();
    // A code other than 0 answers each accepted datagram with that notice and drops its records,
    // subject to the notice interval.
    if (const uint32_t unForced = m_unForcedNoticeCode) {
        SendNotice(unForced);
        return;
    }
    m_nLastGoodTime = nNow;
    m_nLastProcessedTime = nNow;
    TRLWalkRecords(datagram.first(opened.unContentSize), m_unHeaderSize,
                   [this](const TRLRecord_t& record) { DispatchRecord(record); });
    // From here on there is no sender to reply to: a late reply record finds no destination and is
    // dropped.
    m_lastSenderAddress = 0;
    Owner().AddFrameLogBytes(k_nWireColumn, static_cast<uint32_t>(datagram.size()));
}

// Seals the farewell now, while the keys and addresses are at hand, and leaves the sending to an
// action that holds copies and no pointer to the link.
void TRLDataLinkUDP::PrepareForPossibleShutdown() {
    std::vector<std::byte> datagram(k_unTRLTransmitBufferSize);
    const TRLRecordHeader_t goodbye{TRLRecordClass_Session, k_unShutdownMessageType, 0, 0, 0};
    std::memcpy(datagram.data() + m_unHeaderSize, &goodbye, sizeof(goodbye));
    size_t unWire;
    {
        // The transmit engine is shared with TransmitPacket. The fixed counters leave the link's
        // own numbering untouched, so there is no gap if it goes on running.
        const std::scoped_lock lock(m_transmitMutex);
        unWire = TRLSealDatagram(m_eTransportMode, datagram, m_unHeaderSize + sizeof(goodbye),
                                 0xFFFF, 0xFFFFFF, m_unSessionId, m_pTransmitEngine.get());
    }
    const auto peer = Unpack(m_peerAddress);
    if (unWire == 0 || !peer)
        return;
    datagram.resize(unWire);
    const auto local = Unpack(m_localAddress);
    const std::scoped_lock lock(g_postShutdownMutex);
    // Replaces an action stored earlier, so only the latest farewell is kept.
    g_postShutdownAction = [datagram = std::move(datagram), peer = *peer, local] {
        auto socket = os::CUdpSocket::CreateBlocking();
        if (!socket)
            return;
        // Sends from the link's own address, by which the peer knows it. The port is free only
        // once the link has closed its socket.
        if (local && local->usPort != 0 && !socket->Bind(*local))
            LogInfo("TRLDataLinkUDP -> could not bind the shutdown socket\n");
        // Datagrams can be lost, so the farewell is sent five times; the action takes about half a
        // second.
        for (int nSend = 0; nSend < 5; ++nSend) {
            LogInfo("TRLDataLinkUDP -> Sending: %d\n", nSend);
            if (!socket->SendTo(datagram, peer))
                LogInfo("TRLDataLinkUDP -> the shutdown datagram was refused\n");
            os::SleepFor(std::chrono::milliseconds(100));
        }
    };
}

std::function<void()> TRLDataLinkUDP::TakePostShutdownAction() {
    const std::scoped_lock lock(g_postShutdownMutex);
    // Leaves an empty function behind, so each action is handed out once. The caller gets an empty
    // one if nothing was prepared and must test it before the call.
    return std::exchange(g_postShutdownAction, nullptr);
}
