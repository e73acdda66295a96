/*
 * Numbers each frame, cuts it into packets, adds parity and hands the records to the owner's first
 * data link, keeping recent frames for repeat requests. SubmitFrame leads to SendNext, directly or
 * through the queue and SendThread; SendNext picks the slot and Send fills it group by group.
 * HandleControlRecord takes acknowledgements and serves requests out of the same slots. Send lets
 * go of the slot's mutex around each link call, so whatever a request may look at has to be valid
 * before the next record goes out. m_queueMutex guards queue and numbering and must not be held
 * when SendNext is called.
 */
#include "tethra/driver_tethra/link/trlfecraid6.h"

#include "tethra/driver_tethra/link/trlclock.h"
#include "tethra/driver_tethra/link/trldatalink.h"
#include "tethra/driver_tethra/link/trlvideorecords.h"

#include "vrcore/log.h"
#include "vrcore/thread.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

// The sending half; the receiving half is in trlfecraid6receive.cpp.

namespace {
using namespace TRLFECLayout;

constexpr uint32_t k_unMetadataAllOnes = 0xFFFFFFFF;
constexpr uint32_t k_unMetadataNine = 9;
/// The link's bandwidth assumed for the retransmit guard's planned times before one is set.
constexpr double k_flDefaultFECBandwidthMbps = 720;
constexpr uint32_t k_unGroupOverheadMicroseconds = 160;
// Bits of a full group: 64 data packets, 16 parity packets and one metadata record at 1024 bytes
// each, 81 * 8192 = 663552.
constexpr double k_flGroupBits = (k_unDataPerGroup + k_unParityPerGroup + 1) * 8192.0;
/// An acknowledgement holds at least the times of the two frames that its header names.
constexpr uint16_t k_unMinAcknowledgementBytes = offsetof(TRLFrameAcknowledgement_t, unThirdSendId);
/// A retransmit request names packets below this, or the metadata record.
constexpr uint32_t k_unPacketIdSpace = 4096;

} // namespace

TRLFECRAID6::TRLFECRAID6(ITRLLinkOwner& owner, uint8_t unMetadataByte)
    : m_owner(owner), m_unMetadataByte(unMetadataByte),
      m_bAsyncSend(owner.ReadLinkSettings().bAsyncSend), m_unLastLossTime(TRLGetMicroseconds32()) {
    m_completedRing.fill(-1);
    m_submittedRing.fill(-1);
    m_frameByDescriptionIndex.fill(-1);
}

TRLFECRAID6::~TRLFECRAID6() {
    // Before the frames it sends from go.
    if (m_sendThread.joinable()) {
        // m_sendThread is declared before m_txFrames and so would be destroyed after it; hence the
        // join by hand. The stop request ends the waiting, yet frames still queued are sent first,
        // as the wait keeps returning true while the queue holds something.
        m_sendThread.request_stop();
        m_sendThread.join();
    }
}

bool TRLFECRAID6::SubmitFrame(std::vector<std::byte> frame,
                              const TRLFrameDescription_t& description, uint8_t) {
    if (!m_bAsyncSend) {
        SendNext(frame, description);
        return true;
    }
    {
        const std::scoped_lock lock(m_queueMutex);
        if (!m_sendThread.joinable())
            m_sendThread = std::jthread([this](std::stop_token stop) { SendThread(stop); });
        m_queue.push_back({TRLGetMicroseconds32(), description, std::move(frame)});
    }
    m_queued.notify_one();
    return true;
}

void TRLFECRAID6::SendThread(std::stop_token stop) {
    SetThreadNameForDebugger("TRLFEC::ProcessTXVideoFrameThreadFunction");
    std::unique_lock lock(m_queueMutex);
    while (m_queued.wait(lock, stop, [&] { return !m_queue.empty(); })) {
        const QueuedFrame_t queued = std::move(m_queue.front());
        m_queue.pop_front();
        // SendNext locks this mutex itself, and submitters should not have to wait for a whole
        // frame to go out.
        lock.unlock();
        SendNext(queued.bytes, queued.description);
        lock.lock();
    }
}

void TRLFECRAID6::SendNext(std::span<const std::byte> frame,
                           const TRLFrameDescription_t& description) {
    uint16_t usFrame = 0;
    {
        const std::scoped_lock lock(m_queueMutex);
        // The -1 before the first frame becomes 0, and the cast wraps the number: after frame
        // 65535 the member holds 65536, which gives 0 here.
        usFrame = static_cast<uint16_t>(std::max(m_nNextTxFrame, 0));
        m_nNextTxFrame = usFrame + 1;
    }
    m_owner.RecordTraceMark('2', usFrame);
    TRLFECTXFrame_t& tx = m_txFrames[usFrame % k_unFramesHeld];
    // A frame still being sent from the slot is left alone and the new one is dropped; its number
    // is used up all the same, so the receiver sees a gap.
    if (tx.bBusy) {
        LogInfo("MAJOR WARNING: Something went very wrong with the TX Frame queue\n");
    } else {
        Send(usFrame, frame, description);
    }
    m_owner.RecordTraceMark('=', usFrame);
}

void TRLFECRAID6::Send(uint16_t usFrame, std::span<const std::byte> frame,
                       const TRLFrameDescription_t& description) {
    const uint32_t unStart = TRLGetMicroseconds32();
    // cRXpass is a percentage: 99.98 gives 0.9998 and counts as loss. So does the fallback of 0,
    // which keeps double parity on until a good report has come.
    if (m_owner.GetSessionValue("cRXpass", 0) * 0.01 < 0.9999) {
        m_unLastLossTime = unStart;
    }
    TRLFECTXFrame_t& tx = m_txFrames[usFrame % k_unFramesHeld];
    SlotLock_t slot(tx.mutex);
    tx.bDoubleParity = static_cast<uint32_t>(unStart - m_unLastLossTime) < k_unDoubleParityHold;
    m_owner.OnFrameSendStart(description.unFrameIndex, usFrame, unStart);
    tx.bBusy = true;
    tx.EnsureStorage();
    tx.usFrame = usFrame;
    tx.bHoldsFrame = true;
    // Zeroed before the first record goes out, because a request can be served as soon as the slot
    // is unlocked, and these counts say what it may take.
    tx.usDataSent = 0;
    tx.usParitySent = 0;

    const auto unSize = static_cast<uint32_t>(frame.size());
    FillMetadata(tx, usFrame, unStart, unSize, description);
    m_owner.RecordTraceMark('d', usFrame);
    uint32_t unMetadataCopies = 0;
    SendMetadataCopy(tx, slot, unStart);
    ++unMetadataCopies;

    const uint32_t unDataCount = CeilDiv(unSize, k_unPacketBytes);
    const uint32_t unParityCount = CeilDiv(unDataCount, k_unDataPerStripe) * k_unParityPerStripe;
    // The size is tested on its own because CeilDiv narrows to 16 bits: a frame of 64 MiB would
    // count as 0 packets.
    if (unSize > k_unMaxFrameBytes || unParityCount > k_unMaxParityPackets) {
        LogInfo("FAULT: Packet too big!!! Can't send!!! Dropping\n");
        tx.bHoldsFrame = false;
        tx.bBusy = false;
        m_owner.HandleUnrecoverableError(-22);
        return;
    }
    tx.usDataCount = static_cast<uint16_t>(unDataCount);
    tx.usParityCount = static_cast<uint16_t>(unParityCount);
    // Records that the slot's earlier frames left are not this frame's: a request served while
    // the frame is sent takes only records built for it.
    for (uint32_t d = 0; d < unDataCount; ++d) {
        tx.pDataRecords[d].header.unClass = 0;
    }

    const double flBandwidth = m_owner.GetSessionValue("sBWFECLim", k_flDefaultFECBandwidthMbps);
    // Bits divided by Mbit/s are microseconds: at 720 a full group takes 663552 / 720 = 921, and
    // 160 more make 1081. The floor of 1.0 rules out a division by zero.
    const auto unGroupTime = k_unGroupOverheadMicroseconds +
                             static_cast<uint32_t>(k_flGroupBits / std::max(flBandwidth, 1.0));
    uint32_t unPlanned = unStart;
    uint32_t unParityBytes = 0;
    const uint16_t usGroups = CeilDiv(unDataCount, k_unDataPerGroup);
    for (uint16_t usGroup = 0; usGroup < usGroups; ++usGroup) {
        for (uint32_t j = 0; j < k_unDataPerGroup; ++j) {
            // Walks across the stripes: j = 0, 1, 2 give packets 0, 8, 16, and j = 8 gives 1.
            // Neighbours on the wire thus belong to different stripes, and a burst of 16 lost data
            // packets costs no stripe more than the two that P and Q can rebuild.
            const uint32_t d = (j % k_unDataPerStripe) * k_unStripesPerGroup +
                               j / k_unDataPerStripe + uint32_t{k_unDataPerGroup} * usGroup;
            // In a short last group the ids past the end are scattered through the walk, so it
            // skips them rather than stopping.
            if (d * k_unPacketBytes >= unSize) {
                continue;
            }
            TRLRecord_t& record = tx.pDataRecords[d];
            const uint32_t unLength =
                std::min<uint32_t>(unSize - d * k_unPacketBytes, k_unPacketBytes);
            record.header = {TRLRecordClass_Video, TRLVideoRecord_Packet, usFrame,
                             static_cast<uint16_t>(unLength), static_cast<uint16_t>(d)};
            std::memcpy(record.payload, frame.data() + size_t{d} * k_unPacketBytes, unLength);
            // Parity is computed over whole packets and the receiver repairs a short one over
            // zeros, so the tail must be zero and not what an earlier frame left.
            std::memset(record.payload + unLength, 0, k_unPacketBytes - unLength);
            ++tx.usDataSent;
            tx.pSendTimes[d] = unPlanned;
            SendBuilt(slot, record, false);
        }
        unParityBytes += SendParity(tx, slot, usGroup, unPlanned);
        // Counts the finished groups; a receiver that takes this copy asks for what it still lacks
        // of them. The copy also flushes the group's packets, which were handed over unflushed.
        tx.metadata.header.usExtra = static_cast<uint16_t>(usGroup + 1);
        SendMetadataCopy(tx, slot, unPlanned);
        ++unMetadataCopies;
        unPlanned += unGroupTime;
    }
    tx.usDataSent = tx.usDataCount;

    m_owner.AddFrameLogBytes(k_nLogMetadata, k_unRecordOverhead * unMetadataCopies);
    m_owner.AddFrameLogBytes(k_nLogParity, unParityBytes);
    m_owner.AddFrameLogBytes(k_nLogData, unSize);
    m_owner.AdvanceFrameLog();
    const uint32_t unEnd = TRLGetMicroseconds32();
    m_owner.SetSessionValue("txTimeMS", (unEnd - unStart) * 0.001);
    tx.bBusy = false;
    m_owner.OnFrameSendDone(description.unFrameIndex, unEnd);
    m_owner.RecordTraceMark('e', usFrame);
}

void TRLFECRAID6::FillMetadata(TRLFECTXFrame_t& tx, uint16_t usFrame, uint32_t unStart,
                               uint32_t unFrameBytes, const TRLFrameDescription_t& description) {
    tx.metadata = {};
    tx.metadata.header = {TRLRecordClass_Video, TRLVideoRecord_Metadata, usFrame,
                          sizeof(TRLFrameMetadata_t), 0};
    TRLFrameMetadata_t metadata{};
    metadata.unSendStartTime = unStart;
    metadata.unClockEstimate = m_owner.GetClockEstimate();
    metadata.unFrameBytes = unFrameBytes;
    metadata.unAlwaysOne = 1;
    metadata.unLinkMetadataByte = m_unMetadataByte;
    metadata.unAllOnes = k_unMetadataAllOnes;
    metadata.usDescriptionSize = (description.unFlags & k_unFrameDescriptionExtendedFlags) != 0
                                     ? sizeof(TRLFrameDescription_t)
                                     : k_usFrameDescriptionShortSize;
    metadata.unNine = k_unMetadataNine;
    metadata.description = description;
    std::memcpy(tx.metadata.payload, &metadata, sizeof(metadata));
}

void TRLFECRAID6::SendMetadataCopy(TRLFECTXFrame_t& tx, SlotLock_t& slot, uint32_t unPlannedTime) {
    m_owner.FillOutgoingRecord(tx.metadata);
    tx.unMetadataSendTime = unPlannedTime;
    SendBuilt(slot, tx.metadata, true);
    auto& copies = tx.metadata.payload[offsetof(TRLFrameMetadata_t, unCopiesSentBefore)];
    // '3' for the first copy, then one more per copy up to ';'.
    constexpr uint8_t k_unMarkedCopies = 8;
    const auto unCopiesBefore = static_cast<uint8_t>(copies);
    m_owner.RecordTraceMark(static_cast<char>('3' + std::min(unCopiesBefore, k_unMarkedCopies)),
                            tx.usFrame);
    // Raised after the send, so that the first copy carries 0. Copies sent on request do not
    // count, as Retransmit leaves the field alone.
    copies = static_cast<std::byte>(unCopiesBefore + 1);
}

// Builds both parity packets of each stripe in the group, but sends the P packets first and the Q
// packets, if at all, after them. Returns the payload bytes sent. With 70 data packets, group 1
// holds stripe 8 with packets 64 to 69; stripe 9 would begin at 72 and ends the loop.
uint32_t TRLFECRAID6::SendParity(TRLFECTXFrame_t& tx, SlotLock_t& slot, uint16_t usGroup,
                                 uint32_t unPlannedTime) {
    const uint32_t unFrameEnd = tx.usDataCount;
    uint32_t unStripes = 0;
    uint32_t unBytes = 0;
    for (uint32_t i = 0; i < k_unStripesPerGroup; ++i) {
        const uint32_t unStripe = uint32_t{k_unStripesPerGroup} * usGroup + i;
        const uint32_t unFirstData = unStripe * k_unDataPerStripe;
        if (unFirstData >= unFrameEnd) {
            break;
        }
        TRLFECCode::DataPointers_t data{};
        for (uint32_t j = 0; j < k_unDataPerStripe; ++j) {
            const uint32_t d = unFirstData + j;
            data[j] = d < unFrameEnd ? tx.pDataRecords[d].payload : m_zeroPacket.data();
        }
        TRLFECCode::ParityPointers_t parity{};
        for (uint32_t p = 0; p < k_unParityPerStripe; ++p) {
            // P has the even offset and Q the odd one: stripe 9 owns parity records 18 and 19.
            const uint32_t unParity = unStripe * k_unParityPerStripe + p;
            TRLRecord_t& record = tx.pParityRecords[unParity];
            record.header = {TRLRecordClass_Video, TRLVideoRecord_Packet, tx.usFrame,
                             k_unPacketBytes, static_cast<uint16_t>(k_unFirstParityId + unParity)};
            parity[p] = record.payload;
        }
        m_code.Encode(data, parity);
        const uint32_t unP = unStripe * k_unParityPerStripe;
        // Covers Q as well, even when only P is sent, so a request can still fetch Q from the
        // slot.
        tx.usParitySent = static_cast<uint16_t>(unP + k_unParityPerStripe);
        tx.pSendTimes[k_unFirstParityId + unP] = unPlannedTime;
        SendBuilt(slot, tx.pParityRecords[unP], false);
        unBytes += k_unPacketBytes;
        ++unStripes;
    }
    if (tx.bDoubleParity) {
        for (uint32_t i = 0; i < unStripes; ++i) {
            const uint32_t unQ =
                (uint32_t{k_unStripesPerGroup} * usGroup + i) * k_unParityPerStripe + 1;
            tx.pSendTimes[k_unFirstParityId + unQ] = unPlannedTime;
            SendBuilt(slot, tx.pParityRecords[unQ], false);
            unBytes += k_unPacketBytes;
        }
    }
    return unBytes;
}

void TRLFECRAID6::HandleControlRecord(const TRLRecord_t& record) {
    switch (record.header.unType) {
    case TRLFECControl_FrameAcknowledgement:
        // It carries the headset's times of the two frames that its header names; one too short
        // for them is malformed, and neither the throttle nor the statistics take it.
        if (record.header.usLength < k_unMinAcknowledgementBytes) {
            LogInfo("Warning: dropped a frame acknowledgement of %u bytes (frame number=%d)\n",
                    unsigned{record.header.usLength}, int{record.header.usSequence});
            break;
        }
        if (m_nLastAcknowledgedFrame != m_nAcknowledgedAtReset) {
            m_nLastAcknowledgedFrame = record.header.usSequence;
        }
        m_owner.OnFrameAck(record);
        m_nAcknowledgedAtReset = -10;
        break;
    case TRLFECControl_RetransmitRequest: {
        m_owner.AddFrameLogBytes(k_nLogRequests, record.header.usLength + k_unRecordOverhead);
        const uint16_t usFrame = record.header.usSequence;
        TRLFECTXFrame_t& tx = m_txFrames[usFrame % k_unFramesHeld];
        const std::scoped_lock slot(tx.mutex);
        // A slot is reused every 16 frames, so the number is compared: a request for frame 3 finds
        // frame 19 there once that one has been started.
        if (tx.bHoldsFrame && tx.usFrame == usFrame) {
            Retransmit(tx, record);
        } else {
            LogInfo("Warning: retransmit request for unknown message %d (frame number=%d\n",
                    usFrame, tx.bHoldsFrame ? int{tx.usFrame} : -1);
        }
        break;
    }
    default:
        break;
    }
}

// Runs with the slot locked throughout, unlike Send, so the records behind the collected pointers
// can't be rebuilt meanwhile. Each id is looked up and claimed first; then the records go out
// together.
void TRLFECRAID6::Retransmit(TRLFECTXFrame_t& tx, const TRLRecord_t& request) {
    const size_t unIds = request.header.usLength / sizeof(uint16_t);
    const uint32_t unNow = TRLGetMicroseconds32();
    // Claims the packet for this request unless one was sent within the guard.
    const auto claim = [unNow](std::atomic<uint32_t>& unSendTime) {
        // A packet sent at 10000 is refused at 12000 and granted at 13000. The exchange fails if
        // another thread stamped the time in between, and an id named twice in one request is
        // granted once, because the first claim leaves an age of 0.
        uint32_t unLast = unSendTime;
        return unNow - unLast >= k_unRetransmitGuard &&
               unSendTime.compare_exchange_strong(unLast, unNow);
    };
    std::vector<const TRLRecord_t*> records;
    uint32_t unOutsideIds = 0;
    for (size_t i = 0; i < unIds; ++i) {
        uint16_t usId = 0;
        std::memcpy(&usId, request.payload + i * sizeof(usId), sizeof(usId));
        const TRLRecord_t* pRecord = nullptr;
        if (usId == k_unMetadataId) {
            pRecord = claim(tx.unMetadataSendTime) ? &tx.metadata : nullptr;
        } else if (usId < k_unFirstParityId) {
            // Packets go out interleaved: one below the count sent may still be unbuilt.
            if (usId < tx.usDataSent && tx.pDataRecords[usId].header.unClass != 0 &&
                claim(tx.pSendTimes[usId])) {
                pRecord = &tx.pDataRecords[usId];
            }
        } else if (usId <= k_unMaxPacketId) {
            const uint16_t usParity = usId - k_unFirstParityId;
            if (claim(tx.pSendTimes[usId]) && usParity < tx.usParitySent) {
                pRecord = &tx.pParityRecords[usParity];
            }
        } else if (usId >= k_unPacketIdSpace) {
            ++unOutsideIds;
        }
        if (pRecord != nullptr) {
            records.push_back(pRecord);
        }
    }
    if (unOutsideIds > 0) {
        LogInfo("Warning: retransmit request for frame %d named %u packet ids above %u, skipped\n",
                int{tx.usFrame}, unOutsideIds, k_unPacketIdSpace - 1);
    }
    // The last record that goes out flushes, even when the list's last id was passed over:
    // the others would wait in the link's buffer for somebody else's flush.
    for (size_t i = 0; i < records.size(); ++i) {
        SendRecord(*records[i], i + 1 == records.size());
        m_owner.AddFrameLogBytes(k_nLogRequests, records[i]->header.usLength + k_unRecordOverhead);
    }
    const auto unSent = static_cast<uint32_t>(records.size());
    m_unRetransmitSent += unSent;
    m_owner.SetSessionValue("rexmitSent", m_unRetransmitSent);
    m_owner.RecordTraceMark('<', unSent);
}

int TRLFECRAID6::GetFramesInFlight() {
    const std::scoped_lock lock(m_queueMutex);
    const int32_t nAcknowledged = m_nLastAcknowledgedFrame;
    if (nAcknowledged < 0 || m_nNextTxFrame < 0) {
        return 0;
    }
    // The 16-bit difference survives the wrap: next 3 and acknowledged 65534 give 5. Queued frames
    // have no number yet and are added on top.
    return static_cast<uint16_t>(m_nNextTxFrame - nAcknowledged) + static_cast<int>(m_queue.size());
}

void TRLFECRAID6::ReportStreamReset() {
    LogInfo("TRLFEC::ReportStreamReset() (m_iLastAcknowledgeFrameNumber = %d)",
            m_nLastAcknowledgedFrame.load());
    m_nAcknowledgedAtReset = m_nLastAcknowledgedFrame.load();
    m_nLastAcknowledgedFrame = -1;
    const std::scoped_lock lock(m_queueMutex);
    // Queued frames are dropped unnumbered while m_nNextTxFrame stays, so the receiver sees no gap
    // from them.
    m_queue.clear();
    for (TRLFECTXFrame_t& tx : m_txFrames) {
        tx.bBusy = false;
    }
}

// The caller must hold the slot's lock and gets it back. Letting go around the link call is what
// allows a request to be served between two packets of a frame.
bool TRLFECRAID6::SendBuilt(SlotLock_t& slot, const TRLRecord_t& record, bool bFlush) {
    slot.unlock();
    const bool bSent = SendRecord(record, bFlush);
    slot.lock();
    return bSent;
}

// Without a data link the record does not go out: Send ignores the result, and a later request has
// to fetch it from the slot.
bool TRLFECRAID6::SendRecord(const TRLRecord_t& record, bool bFlush) {
    TRLDataLink* pLink = m_owner.GetFirstDataLink();
    return pLink != nullptr && pLink->SendRecord(record, bFlush);
}
