#pragma once

#include "tethra/driver_tethra/link/itrllinkowner.h"
#include "tethra/driver_tethra/link/trlclock.h"
#include "tethra/driver_tethra/link/trlcrypt.h"
#include "tethra/driver_tethra/link/trlfecraid6.h"
#include "tethra/driver_tethra/link/trlpacketformat.h"
#include "tethra/driver_tethra/link/trlrecord.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// The transport-independent half of one data link to the headset: the transport mode and its
/// keys, reliable messages with their numbers and timed retry, the dispatch of received records
/// to the owner, and the per-second receive statistics. TRLDataLinkUDP carries the datagrams.
class TRLDataLink {
public:
    /// Value-transport ids of the options that Init publishes to the headset.
    static constexpr uint32_t k_unTimedRetryVariable = 26;
    static constexpr uint32_t k_unQoSVariable = 27;
    static constexpr uint32_t k_unVideoFECVariable = 31;
    /// Byte 13 of every frame metadata record sent on a data link.
    static constexpr uint8_t k_unVideoMetadataByte = 32;
    /// More reliable messages than this unacknowledged drop them all; a gap as wide resyncs.
    static constexpr uint16_t k_usReliableWindow = 50;

    /// bBind: this end binds a port and waits for the peer (the PC).
    TRLDataLink(ITRLLinkOwner& owner, bool bBind);
    virtual ~TRLDataLink();
    TRLDataLink(const TRLDataLink&) = delete;
    TRLDataLink& operator=(const TRLDataLink&) = delete;

    /// 0 when ready: publishes the link options to the headset.
    virtual int Init();
    virtual void PokeControlConnection() {}
    virtual std::string GetStatusText() const = 0;
    /// Every 1000 µs from the session's worker: statistics, test values, timed retry.
    virtual void Tick();
    virtual void Shutdown() = 0;
    virtual void Reconnect() {}
    /// True when the record was taken; the caller keeps it. Records of class 2 go through
    /// QueueMessage instead.
    virtual bool SendRecord(const TRLRecord_t& record, bool bFlush) = 0;
    virtual void AcceptPeer() { m_bPeer = true; }
    virtual void ForgetPeer() { m_bPeer = false; }
    virtual bool HasRemoteAddress() const { return true; }
    virtual uint32_t GetPeerAddressIPv4() const { return 0; }
    virtual void PrepareForPossibleShutdown() {}
    virtual void SetQoS(bool bOn);

    /// Takes the transport mode and, from the key part behind the seventh '~' of the key text,
    /// the keys. 0 ready, 1 failed (logged). Called once, before Init.
    int InitCrypt(std::span<const char> keyText, size_t unLength, ETRLTransportMode eMode);

    /// A record of class 2 is numbered, kept until acknowledged and sent by the next ticks;
    /// others go to SendRecord at once.
    bool QueueMessage(TRLRecordPtr pRecord, bool bFlush);
    bool QueueMessage(const TRLRecord_t& record, bool bFlush);

    /// An encoded frame for the headset, through this link's frame transport. Encoder's thread.
    bool SendVideoFrame(std::vector<std::byte> frame, const TRLFrameDescription_t& description,
                        uint8_t unCallerByte);
    ITRLFrameSender& FrameSender() { return *m_pFEC; }

    /// A debug text (class 8, type 6) with the time in front, flushed.
    bool SendDebugText(std::string_view svText);
    void HandleFECChange(uint32_t unValue);
    /// The peer lies on the wireless dongle's subnet, 10.35.78.0/24.
    bool IsOnDongleSubnet() const;
    void LogCompletedFrame(uint16_t usFrame, uint32_t unTime);

    /// One received record, to where its class says. Receive thread.
    void DispatchRecord(const TRLRecord_t& record);
    /// The packet counter of each accepted datagram; unBits wide.
    void TrackRxSequence(uint32_t unCounter, int nBits);
    void UpdateRxStatistics();
    void ReportTxErrors(int nErrors);

    bool IsBindSide() const { return m_bBind; }
    bool HasPeer() const { return m_bPeer; }
    std::string GetPeerAddressText() const;
    int32_t GetReceiveLossCount() const { return m_nReceiveLossCount; }
    size_t GetPendingReliableCount() const;
    /// When a datagram last left, so that the session can flush when nothing went out.
    int64_t GetLastSendMicroseconds() const { return m_nLastSendTime; }

protected:
    ITRLLinkOwner& Owner() const { return m_owner; }
    void SetPeerAddressText(std::string_view svText);
    void NoteDatagramSent() { m_nLastSendTime = TRLGetMicroseconds(); }

    std::unique_ptr<TRLCrypt> m_pReceiveEngine;
    std::unique_ptr<TRLCrypt> m_pTransmitEngine;
    std::atomic<ETRLTransportMode> m_eTransportMode = TRLTransportMode_Open;
    uint32_t m_unSessionId = 0;
    std::atomic<float> m_flRateLimitMbps = -1;
    std::atomic<int32_t> m_nReceiveFailFuzz = -1;
    std::atomic<int32_t> m_nTransmitFailFuzz = -1;
    std::atomic<int32_t> m_nVideoTransmitFailFuzz = -1;
    std::atomic<bool> m_bQoSRequested = false;
    std::atomic<bool> m_bQoSInUse = false;
    std::atomic<int64_t> m_nLastProcessedTime = 0;

private:
    void ReceiveReliable(const TRLRecord_t& record);
    void ReceiveAcknowledgement(uint16_t usSequence);
    void RetryOldestReliable();
    void ReadSessionTestValues();
    int InitMid0(std::string_view svKeyPart);
    int InitAes0(std::string_view svKeyPart);
    const char* StatName(const char* pchServer, const char* pchClient) const;

    ITRLLinkOwner& m_owner;
    const bool m_bBind;
    std::atomic<uint8_t> m_unFECSetting = 255;
    std::atomic<bool> m_bPeer = false;

    mutable std::mutex m_pendingMutex;
    std::map<uint16_t, TRLRecordPtr> m_pending;
    // Reliable numbers start at 1 on both ends, so that the first message is not a repeat.
    uint16_t m_usNextReliable = 1;
    uint16_t m_usOldestPending = 1;
    std::atomic<uint16_t> m_usLastDelivered = 0;

    std::mutex m_statisticsMutex;
    int32_t m_nLastRxCounter = -1;
    int32_t m_nIntervalExpected = 0;
    int32_t m_nIntervalLost = 0;
    int64_t m_nLastReportTime;
    std::atomic<int32_t> m_nTransmitErrorCount = 0;
    std::atomic<int32_t> m_nReceiveLossCount = 0;
    std::atomic<int64_t> m_nLastSendTime = 0;

    mutable std::mutex m_peerTextMutex;
    std::string m_sPeerAddressText;

    /// Sends on the owner's first data link, whichever link owns it; receives only where the
    /// owner decodes frames (the headset's end).
    std::unique_ptr<TRLFECRAID6> m_pFEC;

    std::mutex m_frameLogMutex;
    std::deque<std::pair<uint16_t, uint32_t>> m_completedFrames;
};
