#pragma once

#include "tethra/driver_tethra/link/itrlframereceiver.h"
#include "tethra/driver_tethra/link/itrlframesender.h"
#include "tethra/driver_tethra/link/itrllinkowner.h"
#include "tethra/driver_tethra/link/trlfeccode.h"
#include "tethra/driver_tethra/link/trlfecrxframe.h"
#include "tethra/driver_tethra/link/trlfectxframe.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

/// The frame transport of a data link, both halves. Sending: each frame gets the next 16-bit
/// number, is cut into 1024-byte packets, every stripe of 8 gets its RAID-6 parity, and groups
/// of 64 go out interleaved between copies of the frame's metadata; the headset's requests are
/// served from the 16 frames kept. Receiving (the headset's role): packets are collected,
/// stripes repaired, missing packets and dropped frames asked for, and complete frames handed to
/// the owner's render object strictly in order. Records go through the owner's first data link.
class TRLFECRAID6 final : public ITRLFrameSender, public ITRLFrameReceiver {
public:
    /// Requests for a packet sent less than this long ago are not served again (µs).
    static constexpr uint32_t k_unRetransmitGuard = 3000;
    /// The receiver asks again after this long without packets or requests (µs).
    static constexpr uint32_t k_unRequestQuiet = 4000;
    static constexpr uint32_t k_unPeriodicRequestLimit = 20;
    static constexpr uint32_t k_unRequestLimit = 512;
    /// Only P is sent after this long without a loss report below 99.99 % (µs).
    static constexpr uint32_t k_unDoubleParityHold = 10'000'000;
    /// Frames past the last submitted one that may complete before the stream resets.
    static constexpr uint16_t k_usBacktrackWindow = 5;
    static constexpr uint32_t k_unFrameRing = 128;

    TRLFECRAID6(ITRLLinkOwner& owner, uint8_t unMetadataByte);
    ~TRLFECRAID6() override;
    TRLFECRAID6(const TRLFECRAID6&) = delete;
    TRLFECRAID6& operator=(const TRLFECRAID6&) = delete;

    bool SubmitFrame(std::vector<std::byte> frame, const TRLFrameDescription_t& description,
                     uint8_t unCallerByte) override;
    void HandleControlRecord(const TRLRecord_t& record) override;
    int GetFramesInFlight() override;
    void ReportStreamReset() override;

    void AcceptPacket(const TRLRecord_t& record) override;
    void CheckRetransmits() override;
    void CheckUnrecoverable() override;

private:
    // Columns of the frame log, and what each record adds to the bytes counted there.
    static constexpr int k_nLogData = 1;
    static constexpr int k_nLogParity = 2;
    static constexpr int k_nLogMetadata = 3;
    static constexpr int k_nLogRequests = 5;
    static constexpr int k_nLogDiscarded = 7;
    static constexpr uint32_t k_unRecordOverhead = 12;

    static constexpr uint16_t CeilDiv(uint32_t unValue, uint32_t unBy) {
        return static_cast<uint16_t>((unValue + unBy - 1) / unBy);
    }

    /// A frame waiting for the send thread.
    struct QueuedFrame_t {
        uint32_t unQueuedTime; ///< Microseconds.
        TRLFrameDescription_t description;
        std::vector<std::byte> bytes;
    };

    // Sending.
    /// Numbers the frame and sends it, on the caller's thread.
    void SendNext(std::span<const std::byte> frame, const TRLFrameDescription_t& description);
    void SendThread(std::stop_token stop);
    void Send(uint16_t usFrame, std::span<const std::byte> frame,
              const TRLFrameDescription_t& description);
    void FillMetadata(TRLFECTXFrame_t& tx, uint16_t usFrame, uint32_t unStart,
                      uint32_t unFrameBytes, const TRLFrameDescription_t& description);
    using SlotLock_t = std::unique_lock<std::mutex>;
    void SendMetadataCopy(TRLFECTXFrame_t& tx, SlotLock_t& slot, uint32_t unPlannedTime);
    uint32_t SendParity(TRLFECTXFrame_t& tx, SlotLock_t& slot, uint16_t usGroup,
                        uint32_t unPlannedTime);
    /// Sends one of the slot's records with the slot's lock let go meanwhile.
    bool SendBuilt(SlotLock_t& slot, const TRLRecord_t& record, bool bFlush);
    void Retransmit(TRLFECTXFrame_t& tx, const TRLRecord_t& request);
    bool SendRecord(const TRLRecord_t& record, bool bFlush);

    // Receiving.
    bool Begin(TRLFECRXFrame_t& rx, uint16_t usFrame, uint32_t unExpectedSize,
               const TRLRecord_t* pMetadata);
    void AcceptMetadata(TRLFECRXFrame_t& rx, const TRLRecord_t& record, uint32_t unNow);
    void AcceptVideoPacket(TRLFECRXFrame_t& rx, const TRLRecord_t& record, uint32_t unNow);
    void MarkReceived(TRLFECRXFrame_t& rx, uint16_t usId);
    void TryDecodeStripe(TRLFECRXFrame_t& rx, uint16_t usId);
    void CheckComplete(TRLFECRXFrame_t& rx);
    void ScanForDroppedFrames(uint16_t usFrame);
    /// ngroup -1: the periodic request. Returns the number of ids asked for.
    uint32_t RequestRetransmit(TRLFECRXFrame_t& rx, int nGroup);
    void AcceptCompleteFrame(uint32_t unSize, std::span<std::byte> buffer, uint16_t usFrame);
    bool IsCompletedOrSubmitted(uint16_t usFrame) const;

    ITRLLinkOwner& m_owner;
    const uint8_t m_unMetadataByte;
    const TRLFECCode m_code;
    /// "asyncSend": SubmitFrame queues, and the send thread, started by the first frame, sends.
    const bool m_bAsyncSend;
    std::mutex m_queueMutex; ///< The queue and the frame numbering.
    std::deque<QueuedFrame_t> m_queue;
    std::condition_variable_any m_queued;
    std::jthread m_sendThread;
    int32_t m_nNextTxFrame = -1;
    std::atomic<int32_t> m_nLastAcknowledgedFrame = -2;
    std::atomic<int32_t> m_nAcknowledgedAtReset = -10;
    std::atomic<uint32_t> m_unLastLossTime;
    std::atomic<uint32_t> m_unRetransmitRequested = 0;
    std::atomic<uint32_t> m_unRetransmitSent = 0;
    std::array<TRLFECTXFrame_t, TRLFECLayout::k_unFramesHeld> m_txFrames;
    std::array<std::byte, TRLFECLayout::k_unPacketBytes> m_zeroPacket{};

    // Receive state: the link's receive thread, and CheckRetransmits on the session's worker.
    std::recursive_mutex m_rxMutex;
    std::atomic<bool> m_bUnrecoverable = false;
    std::array<TRLFECRXFrame_t, TRLFECLayout::k_unFramesHeld> m_rxFrames;
    std::array<int32_t, k_unFrameRing> m_completedRing;
    std::array<int32_t, k_unFrameRing> m_submittedRing;
    std::array<std::span<std::byte>, k_unFrameRing> m_completedBuffers;
    std::array<uint32_t, k_unFrameRing> m_completedSizes{};
    int32_t m_nLastSubmitted = -1;
    std::array<int32_t, k_unFrameRing> m_frameByDescriptionIndex;
};
