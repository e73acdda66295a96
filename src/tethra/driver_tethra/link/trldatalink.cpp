/*
 * Implements keying, reliable delivery, dispatch of received records and loss statistics for a
 * datagram link. DispatchRecord is the way in: it handles acknowledgements and reliable records
 * here and hands the other known classes to the owner, the FEC object or both. QueueMessage is the
 * way out: reliable records wait in the pending map, others are sent at once. Tick must be called
 * regularly, because reliable records go out from its retry step and not from QueueMessage. The
 * pending map, statistics, peer text and frame log each have their own mutex.
 */
#include "tethra/driver_tethra/link/trldatalink.h"

#include "tethra/driver_tethra/link/base64url.h"

#include "vrcore/log.h"

#include <arpa/inet.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int64_t k_nStatisticsInterval = 1'000'000;
constexpr size_t k_unMaxCompletedFrames = 1000;
constexpr size_t k_unMaxDebugText = 1019;
constexpr int k_nDebugTextNoteColumn = 7;

/// Where the key part of a key text starts: behind its seventh '~', or at its end.
size_t KeyPartOffset(std::span<const char> keyText, size_t unLength) {
    const size_t unEnd = std::min(unLength, keyText.size());
    int nTildes = 0;
    // In "a~b~c~d~e~f~g~KEY" the seventh '~' is at index 13, so the result is 14. With fewer, or a
    // zero character before it, InitCrypt finds no key bytes.
    for (size_t unIndex = 0; unIndex < unEnd && keyText[unIndex] != '\0'; ++unIndex)
        if (keyText[unIndex] == '~' && ++nTildes == 7)
            return unIndex + 1;
    return keyText.size();
}

} // namespace

// Each direction gets its own engine, as an engine serves one thread at a time. Either pointer may
// be null when no candidate passes its test; InitAes0 reports that as a failure.
TRLDataLink::TRLDataLink(ITRLLinkOwner& owner, bool bBind)
    : m_pReceiveEngine(CreateCryptEngine("TethraRX")),
      m_pTransmitEngine(CreateCryptEngine("TethraTX")), m_owner(owner), m_bBind(bBind),
      m_nLastReportTime(TRLGetMicroseconds()),
      m_pFEC(std::make_unique<TRLFECRAID6>(owner, k_unVideoMetadataByte)) {
    m_bQoSRequested = owner.ReadLinkSettings().nQoS != 0;
}

TRLDataLink::~TRLDataLink() = default;

int TRLDataLink::Init() {
    const TRLLinkSettings_t settings = m_owner.ReadLinkSettings();
    m_owner.PublishLinkOption(k_unTimedRetryVariable, settings.nTimedRetry);
    m_owner.PublishLinkOption(k_unQoSVariable, settings.nQoS);
    // Published the other way round: forcing the baseline gives 0, otherwise 1.
    m_owner.PublishLinkOption(k_unVideoFECVariable, settings.bForceBaselineVideoFEC ? 0 : 1);
    LogInfo("Data Link Startup with Options: nTimedRetryOption = %d, nQoSOption = %d",
            settings.nTimedRetry, settings.nQoS);
    return 0;
}

int TRLDataLink::InitCrypt(std::span<const char> keyText, size_t unLength,
                           ETRLTransportMode eMode) {
    LogInfo("TRLDataLink::InitCrypt(...,%zu,%u)", unLength, static_cast<unsigned>(eMode));
    const size_t unKeyPart = KeyPartOffset(keyText, unLength);
    // Counted to the end of the span, while unLength only bounds the search for the '~'. The
    // methods that read the key stop at its first zero character.
    const size_t unKeyBytes = keyText.size() - unKeyPart;
    m_eTransportMode = eMode;
    LogInfo("TRLDataLink::InitCrypt() m_TransportMode = %u // %zu", static_cast<unsigned>(eMode),
            unKeyBytes);
    if (unKeyBytes < 5) {
        LogInfo("Starting session in mode %u\n", static_cast<unsigned>(eMode));
        return 0;
    }
    const std::string_view svKeyPart(keyText.data() + unKeyPart, unKeyBytes);
    // The error line below prints this, so at most four characters of the key part reach the log.
    const std::string sTag(svKeyPart.substr(0, 4));
    // The minimum lengths count the tag and whatever fills the span behind the key. A part too
    // short for its mode breaks out to the error and returns 1.
    switch (eMode) {
    case TRLTransportMode_Open:
        return 0;
    case TRLTransportMode_Mid0:
        if (unKeyBytes >= 8)
            return InitMid0(svKeyPart);
        break;
    case TRLTransportMode_Aes0:
        if (unKeyBytes >= 68)
            return InitAes0(svKeyPart);
        break;
    default:
        break;
    }
    LogWithLevel(LogLevel_Error, "Unknown / confusing key identifier: %s\n", sTag.c_str());
    return 1;
}

int TRLDataLink::InitMid0(std::string_view svKeyPart) {
    std::array<std::byte, 1024> decoded{};
    // "TAG0abcd" followed by a zero gives find = 8 and a length of 4, so "abcd". Without a zero,
    // npos - 4 is still far past the end and substr takes the rest.
    const std::string_view svKey = svKeyPart.substr(4, svKeyPart.find('\0', 4) - 4);
    const int nDecoded = Base64UrlDecode(svKey, decoded);
    if (nDecoded > 4) {
        uint32_t unLow = 0;
        std::memcpy(&unLow, decoded.data(), sizeof(unLow));
        // The low 24 bits come from the decoded key and the marker fills the top byte: 0x11223344
        // keeps 0x223344.
        m_unSessionId = (unLow & 0xFFFFFF) | uint32_t{k_unTRLMid0Marker} << 24;
    } else {
        LogWithLevel(LogLevel_Error, "Error: XOR0 transport specified, but len too short.");
    }
    // The session ID protects MID0 datagrams, so it never reaches a log.
    LogInfo("Starting session with MID0 check words");
    OPENSSL_cleanse(decoded.data(), decoded.size());
    return 0;
}

int TRLDataLink::InitAes0(std::string_view svKeyPart) {
    std::vector<char> copy(svKeyPart.begin() + 4, svKeyPart.end());
    LogInfo("TRLDataLink::InitCrypt() With %lu remaining key max\n",
            static_cast<unsigned long>(copy.size()));
    // The view ends at the first zero character, so filler behind the key is not decoded.
    const std::string_view svKey(copy.data(),
                                 std::find(copy.begin(), copy.end(), '\0') - copy.begin());
    // A missing engine counts as -1. The transmit engine is keyed only after the receive engine
    // took the key, so the log names the first that failed.
    int nStatus = m_pReceiveEngine ? SetKeyFromText(*m_pReceiveEngine, svKey) : -1;
    if (nStatus != 0) {
        LogWithLevel(LogLevel_Error, "Key setup failure in transport subsystem. RX Status: %d",
                     nStatus);
    } else {
        nStatus = m_pTransmitEngine ? SetKeyFromText(*m_pTransmitEngine, svKey) : -1;
        if (nStatus != 0)
            LogWithLevel(LogLevel_Error, "Key setup failure in transport subsystem. TX Status: %d",
                         nStatus);
    }
    // Wiped before the status is looked at, so the failure path clears the copy as well.
    OPENSSL_cleanse(copy.data(), copy.size());
    if (nStatus != 0)
        return 1;
    LogInfo("Starting session with AES Mode 0");
    return 0;
}

bool TRLDataLink::QueueMessage(TRLRecordPtr pRecord, bool bFlush) {
    if (!pRecord)
        return false;
    if (pRecord->header.unClass != TRLRecordClass_Reliable)
        return SendRecord(*pRecord, bFlush);
    // Nothing is sent here: the record waits for RetryOldestReliable. Numbering and storing share
    // one lock, so the retry step never sees a number whose record is still to be stored.
    const std::scoped_lock lock(m_pendingMutex);
    pRecord->header.usSequence = m_usNextReliable++;
    // std::move is only a cast; the pointer is emptied inside the assignment, after the index has
    // been read through it.
    m_pending[pRecord->header.usSequence] = std::move(pRecord);
    return true;
}

bool TRLDataLink::QueueMessage(const TRLRecord_t& record, bool bFlush) {
    if (record.header.unClass != TRLRecordClass_Reliable)
        return SendRecord(record, bFlush);
    // The map must own a record that may be sent several times, so the caller's is copied.
    return QueueMessage(TRLCopyRecord(record), bFlush);
}

bool TRLDataLink::SendDebugText(std::string_view svText) {
    const size_t unCharacters = std::min(svText.size(), k_unMaxDebugText);
    // "hello" gives 4 + 5 = 9, and the record gets room for 10. The longest text, 1019 characters,
    // gives 1023 and 1024.
    const auto usLength = static_cast<uint16_t>(unCharacters + 4);
    TRLRecordPtr pRecord = TRLNewRecord(TRLRecordClass_DebugText, 6, 0, usLength + 1);
    const uint32_t unNow = TRLGetMicroseconds32();
    std::memcpy(pRecord->payload, &unNow, sizeof(unNow));
    std::memcpy(pRecord->payload + 4, svText.data(), unCharacters);
    pRecord->header.usLength = usLength; // the terminator travels uncounted
    m_owner.AddFrameLogBytes(k_nDebugTextNoteColumn, 12 + usLength);
    return SendRecord(*pRecord, true);
}

void TRLDataLink::HandleFECChange(uint32_t unValue) {
    // The headset names its wish with every tracking record.
    const auto unSetting = static_cast<uint8_t>(unValue);
    // Comparing and storing in one step means that, of several threads bringing the same new
    // value, one logs it.
    if (m_unFECSetting.exchange(unSetting) != unSetting)
        LogInfo("TRLDataLink::HandleFECChange( %d )\n", static_cast<int>(unValue & 0xFF));
}

void TRLDataLink::SetQoS(bool bOn) {
    // The constructor sets the flag from the settings, so a call that merely repeats the current
    // wish does not reconnect.
    if (bOn == m_bQoSRequested)
        return;
    m_bQoSRequested = bOn;
    Reconnect();
}

bool TRLDataLink::IsOnDongleSubnet() const {
    in_addr address;
    if (inet_pton(AF_INET, GetPeerAddressText().c_str(), &address) != 1)
        return false;
    // The mask drops the last octet, so any host of that /24 network matches. The constant is in
    // host order, hence ntohl.
    return (ntohl(address.s_addr) & 0xFFFFFF00) == 0x0A234E00;
}

void TRLDataLink::LogCompletedFrame(uint16_t usFrame, uint32_t unTime) {
    const std::scoped_lock lock(m_frameLogMutex);
    // Checked before the append, so the list grows to 1001 entries, and the next frame empties it
    // and becomes its first.
    if (m_completedFrames.size() > k_unMaxCompletedFrames)
        m_completedFrames.clear();
    m_completedFrames.emplace_back(usFrame, unTime);
}

std::string TRLDataLink::GetPeerAddressText() const {
    // The text is copied under the lock, so the caller's string is unaffected by a later
    // SetPeerAddressText.
    const std::scoped_lock lock(m_peerTextMutex);
    return m_sPeerAddressText;
}

void TRLDataLink::SetPeerAddressText(std::string_view svText) {
    const std::scoped_lock lock(m_peerTextMutex);
    m_sPeerAddressText = svText.substr(0, 47);
}

size_t TRLDataLink::GetPendingReliableCount() const {
    const std::scoped_lock lock(m_pendingMutex);
    return m_pending.size();
}

void TRLDataLink::DispatchRecord(const TRLRecord_t& record) {
    switch (record.header.unClass) {
    case TRLRecordClass_Acknowledgement:
        ReceiveAcknowledgement(record.header.usSequence);
        break;
    case TRLRecordClass_Reliable:
        ReceiveReliable(record);
        break;
    case TRLRecordClass_Session:
        // Only types 1 and 7 lead to AcceptPeer, and only while no peer is set. It runs before the
        // owner sees the record.
        if ((record.header.unType == 1 || record.header.unType == 7) && !m_bPeer)
            AcceptPeer();
        m_owner.OnMessage(record, *this);
        break;
    case TRLRecordClass_FECControl:
        m_pFEC->HandleControlRecord(record);
        m_owner.OnFECControlRecord(record, *this);
        break;
    case TRLRecordClass_Video:
        // Video records are the headset's to receive.
        if (record.header.unType == TRLVideoRecord_Metadata)
            m_owner.OnFrameMetadata(record);
        // Not an alternative to the metadata call: a metadata record also goes on to the FEC
        // object when the owner has a frame render.
        if (m_owner.GetFrameRender() != nullptr)
            m_pFEC->AcceptPacket(record);
        break;
    case TRLRecordClass_Audio:
    case TRLRecordClass_AudioParityGroups:
    case TRLRecordClass_AudioParityGroupsExact:
        m_owner.OnAudioRecord(record, *this);
        break;
    case TRLRecordClass_DebugText:
        m_owner.OnDebugMessage(record);
        break;
    case TRLRecordClass_HostInfoRequest:
        m_owner.OnHostInfoRequest(record, *this);
        break;
    case TRLRecordClass_ReplyToSender:
        m_owner.OnReplyRecord(record, *this);
        break;
    default:
        break;
    }
}

void TRLDataLink::ReceiveReliable(const TRLRecord_t& record) {
    const uint16_t usSequence = record.header.usSequence;
    // Subtracted modulo 65536 and read signed, so the order holds across the wrap: 2 after 65535
    // gives 3, and 65535 after 2 gives -3.
    const auto nDistance = static_cast<int16_t>(usSequence - m_usLastDelivered);
    const auto Acknowledge = [&] {
        TRLRecord_t ack;
        ack.header = {TRLRecordClass_Acknowledgement, 0, usSequence, 0, 0};
        SendRecord(ack, false);
    };
    if (nDistance == 1) {
        // The owner handles the message before the acknowledgement goes out, so the sender keeps
        // its copy until then.
        m_owner.OnReliableMessage(record, *this);
        Acknowledge();
        m_usLastDelivered = usSequence;
    } else if (nDistance <= 0 && nDistance >= -k_usReliableWindow) {
        Acknowledge(); // a repeat: its acknowledgement was lost
    } else if (nDistance > k_usReliableWindow || nDistance < -k_usReliableWindow) {
        m_usLastDelivered = usSequence; // too far out to be a gap: start over from here
    }
    // 2 to 50 ahead: dropped; the sender repeats its oldest unacknowledged message first.
}

void TRLDataLink::ReceiveAcknowledgement(uint16_t usSequence) {
    const std::scoped_lock lock(m_pendingMutex);
    // Erasing a number that is gone does nothing, so a repeated acknowledgement changes nothing.
    // RetryOldestReliable steps over the gap.
    m_pending.erase(usSequence);
}

void TRLDataLink::Tick() {
    UpdateRxStatistics();
    ReadSessionTestValues();
    RetryOldestReliable();
    m_pFEC->CheckRetransmits();
}

bool TRLDataLink::SendVideoFrame(std::vector<std::byte> frame,
                                 const TRLFrameDescription_t& description, uint8_t unCallerByte) {
    return m_pFEC->SubmitFrame(std::move(frame), description, unCallerByte);
}

void TRLDataLink::ReadSessionTestValues() {
    // The server side reads the names with s, the other side those with c; gLimitMBPS serves both.
    const bool bServer = m_owner.IsServerSide();
    const auto Read = [&](const char* pchServer, const char* pchClient) {
        return m_owner.GetSessionValue(bServer ? pchServer : pchClient, -1);
    };
    m_nReceiveFailFuzz = static_cast<int32_t>(Read("sRXFailFuzz", "cRXFailFuzz"));
    m_nTransmitFailFuzz = static_cast<int32_t>(Read("sTXFailFuzz", "cTXFailFuzz"));
    m_nVideoTransmitFailFuzz = static_cast<int32_t>(Read("sVTXFailFuzz", "cVTXFailFuzz"));
    m_flRateLimitMbps = static_cast<float>(m_owner.GetSessionValue("gLimitMBPS", -1));
}

void TRLDataLink::RetryOldestReliable() {
    // Held through SendRecord too, as an acknowledgement on another thread could otherwise free
    // the record while it is being sent.
    const std::scoped_lock lock(m_pendingMutex);
    // The 16-bit cast keeps the count right across the wrap: next 3 and oldest 65534 give 5.
    const auto usOutstanding = static_cast<uint16_t>(m_usNextReliable - m_usOldestPending);
    if (usOutstanding > k_usReliableWindow) {
        // With more than the window outstanding, the pending messages are given up, and the next
        // one queued becomes the oldest.
        m_usOldestPending = m_usNextReliable;
        m_pending.clear();
        return;
    }
    // Steps over acknowledged numbers and sends just the oldest record left. With 5 acknowledged
    // and 6 and 7 waiting, the mark moves to 6, and each call sends 6 until its acknowledgement
    // arrives.
    for (; m_usOldestPending != m_usNextReliable; ++m_usOldestPending) {
        const auto found = m_pending.find(m_usOldestPending);
        if (found != m_pending.end()) {
            SendRecord(*found->second, false);
            return;
        }
    }
}

void TRLDataLink::TrackRxSequence(uint32_t unCounter, int nBits) {
    // Shifting a 32-bit 1 by 32 is undefined, hence the separate case. 16 bits give 0xFFFF.
    const uint32_t unMask = nBits >= 32 ? UINT32_MAX : (1u << nBits) - 1;
    bool bReport = false;
    {
        const std::scoped_lock lock(m_statisticsMutex);
        const auto nCounter = static_cast<int32_t>(unCounter & unMask);
        if (m_nLastRxCounter < 0) {
            m_nLastRxCounter = nCounter;
            return;
        }
        // The mask takes the distance across the counter's wrap: with 16 bits, 1 after 65535 gives
        // 2, so one datagram was lost.
        int32_t nDistance =
            static_cast<int32_t>((unCounter - static_cast<uint32_t>(m_nLastRxCounter)) & unMask);
        if (nDistance != 1) {
            // However far the jump, one datagram adds at most 999 to the losses and 1000 to the
            // expected count.
            nDistance = std::min(nDistance, 1000);
            m_nReceiveLossCount += nDistance - 1;
            m_nIntervalLost += nDistance - 1;
            bReport = true;
        }
        m_nLastRxCounter = nCounter;
        m_nIntervalExpected += nDistance;
    }
    // UpdateRxStatistics takes the same mutex, so it is called only after the block above has
    // released it.
    if (bReport)
        UpdateRxStatistics();
}

const char* TRLDataLink::StatName(const char* pchServer, const char* pchClient) const {
    return m_owner.IsServerSide() ? pchServer : pchClient;
}

void TRLDataLink::UpdateRxStatistics() {
    const std::scoped_lock lock(m_statisticsMutex);
    const int64_t nNow = TRLGetMicroseconds();
    // The test for zero also protects the division below. Otherwise figures go out only when more
    // than a second has passed since the last report.
    if (m_nIntervalExpected == 0 || nNow - m_nLastReportTime <= k_nStatisticsInterval)
        return;
    // This total keeps growing, while the interval counts start again at 0 after each report. With
    // 200 expected and 10 lost, the pass figure is 95.
    m_owner.SetSessionValue(StatName("sRXerr", "cRXerr"), m_nReceiveLossCount);
    m_owner.SetSessionValue(StatName("sRXpass", "cRXpass"),
                            (m_nIntervalExpected - m_nIntervalLost) * 100.0 / m_nIntervalExpected);
    m_owner.SetSessionValue(StatName("sRXpps", "cRXpps"), m_nIntervalExpected);
    m_nIntervalExpected = 0;
    m_nIntervalLost = 0;
    m_nLastReportTime = nNow;
}

void TRLDataLink::ReportTxErrors(int nErrors) {
    if (nErrors <= 0)
        return;
    m_nTransmitErrorCount += nErrors;
    UpdateRxStatistics();
    // Published on each call that brings errors, without the one-second limit of the receive
    // figures.
    m_owner.SetSessionValue(StatName("sTXerr", "cTXerr"), m_nTransmitErrorCount);
}
