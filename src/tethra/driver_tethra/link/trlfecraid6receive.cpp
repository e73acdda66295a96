/*
 * Collects the records of each frame in a slot, rebuilds lost packets and hands complete frames to
 * the owner's render object in order. AcceptPacket opens a slot with Begin and stores the record;
 * a video packet then runs through MarkReceived, TryDecodeStripe, CheckComplete and, once no data
 * is missing, AcceptCompleteFrame. RequestRetransmit asks for gaps when a later group or frame
 * shows up, and from CheckRetransmits after a quiet spell. Both entry points take m_rxMutex, on
 * which the inner steps rely. A fault found by those steps only sets m_bUnrecoverable;
 * CheckUnrecoverable does the reset later, when none of them is using a slot.
 */
#include "tethra/driver_tethra/link/trlfecraid6.h"

#include "tethra/driver_tethra/link/trlclock.h"
#include "tethra/driver_tethra/link/trldatalink.h"

#include "vrcore/log.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

// The receiving half: the headset's role of the frame transport.

namespace {
using namespace TRLFECLayout;

constexpr uint32_t k_unPeriodicBudgetMicroseconds = 104;

uint32_t ReadU32(const TRLRecord_t& record, size_t unOffset) {
    uint32_t unValue = 0;
    std::memcpy(&unValue, record.payload + unOffset, sizeof(unValue));
    return unValue;
}

size_t RingIndex(uint32_t unFrame) {
    return unFrame % TRLFECRAID6::k_unFrameRing;
}
} // namespace

// The rings store whole frame numbers, so frame 133 is not mistaken for frame 5, which shares
// entry 5.
bool TRLFECRAID6::IsCompletedOrSubmitted(uint16_t usFrame) const {
    const size_t i = RingIndex(usFrame);
    return m_completedRing[i] == usFrame || m_submittedRing[i] == usFrame;
}

void TRLFECRAID6::AcceptPacket(const TRLRecord_t& record) {
    // A fault left by an earlier record is dealt with first and before the lock, so the owner's
    // handler isn't called from here with m_rxMutex held.
    CheckUnrecoverable();
    const std::scoped_lock lock(m_rxMutex);
    const uint16_t usFrame = record.header.usSequence;
    TRLFECRXFrame_t& rx = m_rxFrames[usFrame % k_unFramesHeld];
    if (rx.bHasMetadata && IsCompletedOrSubmitted(usFrame)) {
        return;
    }
    const bool bMetadata = record.header.unType == TRLVideoRecord_Metadata;
    if (bMetadata) {
        if (record.header.usLength < sizeof(TRLFrameMetadata_t)) {
            LogInfo("TRLFEC: metadata record of frame %d is short (%d bytes), dropped\n", usFrame,
                    record.header.usLength);
            return;
        }
        m_owner.NoteRecordArrival();
        m_owner.AddFrameLogBytes(k_nLogMetadata, record.header.usLength + k_unRecordOverhead);
    } else if (record.header.unType != TRLVideoRecord_Packet) {
        return;
    }
    const bool bHoldsFrame = rx.nFrame == usFrame;
    // CheckComplete has taken the buffer, so the frame is done and this record is surplus; it is
    // booked as parity whatever it was.
    if (bHoldsFrame && !rx.HasBuffer()) {
        m_owner.AddFrameLogBytes(k_nLogParity, record.header.usLength + k_unRecordOverhead);
        return;
    }
    if (bHoldsFrame && bMetadata && rx.bHasMetadata) {
        return;
    }
    const uint32_t unNow = TRLGetMicroseconds32();
    if (bMetadata) {
        // Begin runs only when the slot holds another frame. A slot opened earlier by a video
        // packet is kept, and AcceptMetadata fills in what that packet could not tell.
        if (!bHoldsFrame &&
            !Begin(rx, usFrame, ReadU32(record, offsetof(TRLFrameMetadata_t, unFrameBytes)),
                   &record)) {
            LogInfo("TRST_VIDEO_TRANSPORT_DESCRIPTION: WARNING: Could not initialize frame on "
                    "hardware.\n");
            m_bUnrecoverable = true;
            rx.Free();
            return;
        }
        AcceptMetadata(rx, record, unNow);
        // 'C' for the first copy, one more per copy the sender had sent before, up to 'K'.
        constexpr uint8_t k_unMarkedCopies = 'K' - 'C';
        const auto unCopiesBefore =
            static_cast<uint8_t>(record.payload[offsetof(TRLFrameMetadata_t, unCopiesSentBefore)]);
        m_owner.RecordTraceMark(static_cast<char>('C' + std::min(unCopiesBefore, k_unMarkedCopies)),
                                usFrame);
    } else {
        // The size is not known yet, so the largest one is assumed until the metadata or a short
        // packet tells it.
        if (!bHoldsFrame && !Begin(rx, usFrame, k_unMaxExpectedFrameBytes, nullptr)) {
            LogInfo("TRST_VIDEO_TRANSPORT: WARNING: Could not initialize frame on hardware.\n");
            m_bUnrecoverable = true;
            rx.Free();
            return;
        }
        AcceptVideoPacket(rx, record, unNow);
    }
    ScanForDroppedFrames(usFrame);
}

// Looks at up to two frames before the one that just arrived: with 8 submitted, a record of frame
// 10 checks frame 9; with nothing submitted, frames 8 and 9. A frame whose slot holds another
// number is opened empty, so that its packets can be asked for and stored.
void TRLFECRAID6::ScanForDroppedFrames(uint16_t usFrame) {
    int32_t nFirst = std::max<int32_t>(usFrame - 2, 0);
    if (m_nLastSubmitted >= 0) {
        nFirst = std::max(nFirst, m_nLastSubmitted + 1);
    }
    for (int32_t f = nFirst; f < usFrame; ++f) {
        TRLFECRXFrame_t& rx = m_rxFrames[f % k_unFramesHeld];
        if (rx.nFrame != f) {
            LogInfo("TRLFEC: frame %d was entirely dropped, initializing and re-requesting\n", f);
            if (!Begin(rx, static_cast<uint16_t>(f), k_unMaxExpectedFrameBytes, nullptr)) {
                continue;
            }
        }
        if (rx.bReRequested) {
            continue;
        }
        const bool bSizeUnknown =
            rx.unExpectedSize == 0 || rx.unExpectedSize == k_unMaxExpectedFrameBytes;
        // Without a real size the limit would name packets that may not exist, so only the first
        // group is asked for: at most 81 ids, being the metadata, 64 data and 16 parity packets.
        const uint32_t unGroups =
            bSizeUnknown ? 1 : CeilDiv(rx.DataPacketCount(), k_unDataPerGroup);
        const uint32_t n = RequestRetransmit(rx, static_cast<int>(unGroups));
        if (n >= 5) {
            LogInfo("TRLFEC: substantive retry (%d packets) due to frame skip (skipped %d, last "
                    "sub %d, group %d, expected size %d)\n",
                    n, f, m_nLastSubmitted, unGroups - 1, rx.unExpectedSize);
        }
        rx.bReRequested = true;
    }
}

// Readies a slot for a new frame and returns false when it can't: size over the limit, no render
// object or no buffer. AcceptPacket treats that as a fault, while ScanForDroppedFrames just goes
// on to the next frame.
bool TRLFECRAID6::Begin(TRLFECRXFrame_t& rx, uint16_t usFrame, uint32_t unExpectedSize,
                        const TRLRecord_t* pMetadata) {
    if (unExpectedSize > k_unMaxExpectedFrameBytes) {
        LogInfo("WARNING Initializing frame number %d.  Expected size too large (%d > %d).\n",
                usFrame, unExpectedSize, k_unMaxExpectedFrameBytes);
        rx.unExpectedSize = k_unMaxExpectedFrameBytes;
        return false;
    }
    ITRLFrameRender* pRender = m_owner.GetFrameRender();
    if (pRender == nullptr) {
        return false;
    }
    {
        const std::scoped_lock lock(rx.descriptionMutex);
        if (rx.bHasMetadata) {
            pRender->ClearFrameDescription(rx.description.unFrameIndex);
            rx.description = {};
        }
        if (pMetadata != nullptr) {
            pRender->ClearFrameDescription(
                ReadU32(*pMetadata, offsetof(TRLFrameMetadata_t, description)));
        }
    }
    const uint32_t unNow = TRLGetMicroseconds32();
    rx.received.reset();
    // A buffer is still here when the slot's previous frame did not complete. It is used again
    // with its old bytes, which do no harm as long as only packets marked in rx.received are read.
    if (!rx.HasBuffer()) {
        rx.data = pRender->AcquireFrameBuffer(usFrame);
        if (!rx.HasBuffer()) {
            LogInfo("Could not acquire encoded data buffer from codec for frame: %i\n", usFrame);
            rx.nFrame = -1;
            return false;
        }
    }
    if (!rx.pParityArea) {
        rx.pParityArea = std::make_unique<std::byte[]>(TRLFECRXFrame_t::k_unParityAreaBytes);
    }
    rx.nFrame = usFrame;
    rx.unExpectedSize = unExpectedSize;
    rx.bSizeKnown = pMetadata != nullptr;
    rx.usHighestDataId = 0;
    rx.usHighestParityId = k_unFirstParityId;
    rx.usLowestMissingDataId = 0;
    rx.usLowestMissingParityId = k_unFirstParityId;
    rx.usHighestGroup = 0;
    // Left false even when metadata opened the slot: AcceptMetadata, which runs next, takes the
    // description only while this is false.
    rx.bHasMetadata = false;
    rx.bReRequested = false;
    rx.unLastPacketTime = unNow;
    rx.unLastRequestTime = unNow;
    return true;
}

void TRLFECRAID6::AcceptMetadata(TRLFECRXFrame_t& rx, const TRLRecord_t& record, uint32_t unNow) {
    const uint16_t usFrame = record.header.usSequence;
    if (!rx.bHasMetadata) {
        TRLFrameDescription_t description{};
        std::memcpy(&description, record.payload + offsetof(TRLFrameMetadata_t, description),
                    sizeof(description));
        if (ITRLFrameRender* pRender = m_owner.GetFrameRender()) {
            pRender->SetFrameDescription(description, usFrame, unNow);
        }
        if (!rx.HasBuffer() || IsCompletedOrSubmitted(usFrame)) {
            LogInfo("[TRLFEC] received late metadata for frame [ %d ]", usFrame);
        }
        {
            const std::scoped_lock lock(rx.descriptionMutex);
            rx.description = description;
        }
        rx.bHasMetadata = true;
        m_frameByDescriptionIndex[RingIndex(description.unFrameIndex)] = usFrame;
        rx.unExpectedSize = std::min<uint32_t>(
            ReadU32(record, offsetof(TRLFrameMetadata_t, unFrameBytes)), k_unMaxFrameBytes);
        rx.bSizeKnown = true;
    }
    // usExtra counts the groups the sender has finished, so whatever is missing of them is asked
    // for at once.
    if (record.header.usExtra > rx.usHighestGroup) {
        rx.usHighestGroup = record.header.usExtra;
        RequestRetransmit(rx, record.header.usExtra);
    }
    // Needed when all packets came before the metadata: a frame of 2048 bytes has two full
    // packets, neither of which gives the size away, and completes only here.
    CheckComplete(rx);
}

void TRLFECRAID6::AcceptVideoPacket(TRLFECRXFrame_t& rx, const TRLRecord_t& record,
                                    uint32_t unNow) {
    const uint16_t usId = record.header.usExtra;
    const uint32_t unLength = record.header.usLength;
    // The received bits and the parity area are indexed by the id, so this check has to come
    // first.
    if (usId > k_unMaxPacketId) {
        m_owner.AddFrameLogBytes(k_nLogDiscarded, unLength + k_unRecordOverhead);
        LogInfo("Warning: received packet ID %d in frame %d, but packet id exceeded max frame "
                "size\n",
                usId, rx.nFrame);
        return;
    }
    if (rx.received.test(usId)) {
        m_owner.AddFrameLogBytes(k_nLogDiscarded, unLength + k_unRecordOverhead);
        return;
    }
    const bool bData = usId < k_unFirstParityId;
    m_owner.AddFrameLogBytes(bData ? k_nLogData : k_nLogParity, unLength + k_unRecordOverhead);
    if (bData) {
        const size_t unOffset = size_t{usId} * k_unPacketBytes;
        if (unOffset + unLength > rx.data.size()) {
            LogInfo("TRLFECRXFrame::AcceptVideoPacket: m_pData was not suitable for video (null "
                    "or insufficient size)");
            return;
        }
        std::memcpy(rx.data.data() + unOffset, record.payload, unLength);
        // The sender makes only a frame's last packet short, so it gives the size: packet 70 with
        // 300 bytes means 70 * 1024 + 300 = 71980. Metadata, once in, has the last word.
        if (unLength < k_unPacketBytes && !rx.bHasMetadata) {
            rx.unExpectedSize = static_cast<uint32_t>(unOffset + unLength);
            rx.bSizeKnown = true;
        }
    } else {
        // The decoder works on whole parity packets; a short one would leave old bytes in the
        // stripe.
        if (unLength != k_unPacketBytes) {
            m_owner.AddFrameLogBytes(k_nLogDiscarded, unLength + k_unRecordOverhead);
            LogInfo("TRLFEC: parity packet %d of frame %d is %d bytes, dropped\n", usId, rx.nFrame,
                    unLength);
            return;
        }
        std::memcpy(rx.ParityPacket(usId), record.payload, k_unPacketBytes);
    }
    MarkReceived(rx, usId);
    rx.unLastPacketTime = unNow;
    rx.unLastRequestTime = unNow;
    TryDecodeStripe(rx, usId);
    // Groups count from 0 here, so the first packet of group 2 asks for what is missing of groups
    // 0 and 1, data ids below 128. This comes after the repair, which may have closed some gaps.
    const uint16_t usGroup =
        bData ? usId / k_unDataPerGroup : (usId - k_unFirstParityId) / k_unParityPerGroup;
    if (usGroup > rx.usHighestGroup && rx.nFrame >= 0) {
        rx.usHighestGroup = usGroup;
        RequestRetransmit(rx, usGroup);
    }
}

// Sets the bit and pushes the lowest missing id past everything already there: with 0, 1 and 3
// received, packet 2 moves it from 2 to 4. CheckComplete and the requests rest on this cursor, so
// rebuilt packets must be marked here too.
void TRLFECRAID6::MarkReceived(TRLFECRXFrame_t& rx, uint16_t usId) {
    rx.received.set(usId);
    if (usId < k_unFirstParityId) {
        rx.usHighestDataId = std::max(rx.usHighestDataId, usId);
        while (rx.usLowestMissingDataId < k_unFirstParityId &&
               rx.received.test(rx.usLowestMissingDataId)) {
            ++rx.usLowestMissingDataId;
        }
    } else {
        rx.usHighestParityId = std::max(rx.usHighestParityId, usId);
        while (rx.usLowestMissingParityId <= k_unMaxPacketId &&
               rx.received.test(rx.usLowestMissingParityId)) {
            ++rx.usLowestMissingParityId;
        }
    }
}

// Repairs the packet's stripe if no more than two of its ten packets are missing, parity included.
// With data packet 3 and Q missing the list is {3, 9} and P is enough; two missing data packets
// need both P and Q. Each way out ends in CheckComplete.
void TRLFECRAID6::TryDecodeStripe(TRLFECRXFrame_t& rx, uint16_t usId) {
    const uint32_t unStripe = usId < k_unFirstParityId
                                  ? usId / k_unDataPerStripe
                                  : (usId - k_unFirstParityId) / k_unParityPerStripe;
    if (unStripe >= k_unMaxParityPackets / k_unParityPerStripe) {
        CheckComplete(rx);
        return;
    }
    const uint32_t unFirstData = unStripe * k_unDataPerStripe;
    const uint32_t unFirstParity = k_unFirstParityId + unStripe * k_unParityPerStripe;
    // Once the size is known, packets past the frame's end are zeros on both ends, so a short
    // last stripe is repaired from what it really holds.
    const uint32_t unFrameEnd = rx.bSizeKnown ? rx.DataPacketCount() : k_unMaxDataPackets;
    std::vector<int> erasures;
    bool bDataComplete = true;
    for (uint32_t j = 0; j < k_unDataPerStripe; ++j) {
        const uint32_t d = unFirstData + j;
        if (!rx.received.test(d) && d < unFrameEnd) {
            erasures.push_back(static_cast<int>(j));
            bDataComplete = false;
        }
    }
    if (bDataComplete) {
        // Parity of a stripe that needs no repair is marked as received so that it isn't asked
        // for. Ids past the frame's end are marked too, which lets the cursor move on.
        for (uint32_t p = 0; p < k_unParityPerStripe; ++p) {
            MarkReceived(rx, static_cast<uint16_t>(unFirstParity + p));
        }
        for (uint32_t d = unFirstData; d < unFirstData + k_unDataPerStripe; ++d) {
            MarkReceived(rx, static_cast<uint16_t>(d));
        }
        CheckComplete(rx);
        return;
    }
    for (uint32_t p = 0; p < k_unParityPerStripe; ++p) {
        if (!rx.received.test(unFirstParity + p)) {
            erasures.push_back(static_cast<int>(k_unDataPerStripe + p));
        }
    }
    // Not given up yet: a later packet of the stripe brings another try.
    if (erasures.size() > k_unParityPerStripe) {
        CheckComplete(rx);
        return;
    }
    // The stripe is rebuilt in a scratch copy: the decoder's buffer need not reach a whole
    // packet past the frame's end.
    std::vector<std::byte> scratch(size_t{k_unDataPerStripe} * k_unPacketBytes);
    const size_t unFrameBytes = rx.bSizeKnown ? rx.unExpectedSize : rx.data.size();
    TRLFECCode::DataPointers_t data{};
    for (uint32_t j = 0; j < k_unDataPerStripe; ++j) {
        data[j] = scratch.data() + size_t{j} * k_unPacketBytes;
        const size_t unOffset = size_t{unFirstData + j} * k_unPacketBytes;
        // Missing packets and those past the end stay zero in the scratch, which is what the
        // sender encoded for the latter.
        if (rx.received.test(unFirstData + j) && unOffset < unFrameBytes) {
            std::memcpy(data[j], rx.data.data() + unOffset,
                        std::min<size_t>(k_unPacketBytes, unFrameBytes - unOffset));
        }
    }
    // These point into the slot, so missing parity is rebuilt in place; only data has to be copied
    // back from the scratch.
    const TRLFECCode::ParityPointers_t parity{
        rx.ParityPacket(static_cast<uint16_t>(unFirstParity)),
        rx.ParityPacket(static_cast<uint16_t>(unFirstParity + 1))};
    const int nResult = m_code.Decode(erasures, data, parity);
    if (nResult != 0) {
        LogInfo("FEC decode fail %d %d %d\n", rx.nFrame, unStripe / k_unStripesPerGroup, nResult);
        CheckComplete(rx);
        return;
    }
    for (const int nErased : erasures) {
        if (nErased >= k_unDataPerStripe) {
            continue;
        }
        const size_t unOffset =
            size_t{unFirstData + static_cast<uint32_t>(nErased)} * k_unPacketBytes;
        if (unOffset < rx.data.size()) {
            std::memcpy(rx.data.data() + unOffset, data[static_cast<size_t>(nErased)],
                        std::min<size_t>(k_unPacketBytes, rx.data.size() - unOffset));
        }
    }
    for (uint32_t d = unFirstData; d < unFirstData + k_unDataPerStripe; ++d) {
        MarkReceived(rx, static_cast<uint16_t>(d));
    }
    for (uint32_t p = 0; p < k_unParityPerStripe; ++p) {
        MarkReceived(rx, static_cast<uint16_t>(unFirstParity + p));
    }
    CheckComplete(rx);
}

// Hands the frame on once its size is known and no data packet below its count is missing; missing
// parity does not hold it up. A size of 0 never completes.
void TRLFECRAID6::CheckComplete(TRLFECRXFrame_t& rx) {
    if (rx.nFrame < 0 || !rx.HasBuffer()) {
        return;
    }
    const auto usFrame = static_cast<uint16_t>(rx.nFrame);
    if (IsCompletedOrSubmitted(usFrame) || rx.unExpectedSize == 0 || !rx.bSizeKnown ||
        rx.usLowestMissingDataId < rx.DataPacketCount()) {
        return;
    }
    // Emptying rx.data makes HasBuffer false, so no later packet is written into a buffer that has
    // moved on to the completed ring or the render object.
    const std::span<std::byte> buffer = std::exchange(rx.data, {});
    AcceptCompleteFrame(rx.unExpectedSize, buffer, usFrame);
    m_owner.RecordTraceMark('L', usFrame);
    m_owner.AdvanceFrameLog();
}

// Parks the frame in the completed ring, then submits the unbroken run that follows the last
// submitted frame. With 10 submitted, frame 12 stays parked, as 11 is in neither ring and stops
// the loop; when 11 arrives, both go out.
void TRLFECRAID6::AcceptCompleteFrame(uint32_t unSize, std::span<std::byte> buffer,
                                      uint16_t usFrame) {
    if (IsCompletedOrSubmitted(usFrame)) {
        LogWithLevel(LogLevel_Error, "[TRLFEC] Saw a re-accept in InternalAcceptFrameFromRX.");
        return;
    }
    if (!m_rxFrames[usFrame % k_unFramesHeld].bHasMetadata) {
        LogInfo("[TRLFEC] accepting a frame for submission without metadata [ %d ]", usFrame);
    }
    if (TRLDataLink* pLink = m_owner.GetFirstDataLink()) {
        pLink->LogCompletedFrame(usFrame, TRLGetMicroseconds32());
    }
    const size_t i = RingIndex(usFrame);
    m_completedRing[i] = usFrame;
    if (m_completedBuffers[i].data() != nullptr) {
        LogInfo("Panic! Overwriting vCompleteFramePointer");
    }
    m_completedBuffers[i] = buffer.first(std::min<size_t>(unSize, buffer.size()));
    m_completedSizes[i] = unSize;

    // The 16-bit difference survives the wrap: last 65534 and frame 1 give 3. A frame just behind
    // the last one gives 65535 and so counts as outside the window too.
    const uint16_t usAhead =
        m_nLastSubmitted < 0 ? 0 : static_cast<uint16_t>(usFrame - m_nLastSubmitted);
    if (usAhead > k_usBacktrackWindow) {
        LogInfo("Received frame outside of backtrack window.  Resetting.\n");
        m_bUnrecoverable = true;
        return;
    }
    ITRLFrameRender* pRender = m_owner.GetFrameRender();
    if (pRender == nullptr) {
        LogInfo("TRLFEC::InternalAcceptFrameFromRX: Failed to acquire pRender");
        return;
    }
    const uint16_t usFirst = m_nLastSubmitted < 0 ? usFrame : uint16_t(m_nLastSubmitted);
    // Goes up to four frames past this one, to pick up those that completed early.
    for (uint16_t n = 0; n <= uint16_t(usFrame - usFirst) + 4; ++n) {
        const auto usEach = static_cast<uint16_t>(usFirst + n);
        const size_t j = RingIndex(usEach);
        if (m_completedRing[j] == usEach) {
            if (m_nLastSubmitted >= 0 && usEach != uint16_t(m_nLastSubmitted + 1)) {
                LogInfo("Trying to submit frames out-of-order.  Only possible on catastrophic "
                        "network failure\n");
                m_bUnrecoverable = true;
                return;
            }
            pRender->SubmitFrame(m_completedBuffers[j], usEach, true);
            // The number moves from one ring to the other, so IsCompletedOrSubmitted stays true
            // for it.
            m_submittedRing[j] = usEach;
            m_completedRing[j] = -1;
            m_nLastSubmitted = usEach;
            m_completedBuffers[j] = {};
        } else if (m_submittedRing[j] != usEach) {
            break;
        }
    }
}

// Lists the missing packets, sends them as one record of 16-bit ids and returns how many. An
// nGroup of 0 or more is a count of groups, whose gaps are all asked for; the periodic call
// narrows the list by how long the frame has been quiet.
uint32_t TRLFECRAID6::RequestRetransmit(TRLFECRXFrame_t& rx, int nGroup) {
    if (rx.nFrame < 0 || !rx.HasBuffer() ||
        (rx.bHasMetadata && IsCompletedOrSubmitted(static_cast<uint16_t>(rx.nFrame)))) {
        return 0;
    }
    const uint32_t unData = rx.DataPacketCount();
    const uint32_t unParityEnd =
        k_unFirstParityId + CeilDiv(unData, k_unDataPerStripe) * k_unParityPerStripe;
    const uint32_t unFirstParity =
        std::max<uint32_t>(rx.usLowestMissingParityId, k_unFirstParityId);
    std::vector<uint16_t> ids;
    if (!rx.bHasMetadata) {
        // First in the list, so that the cut to k_unPeriodicRequestLimit below can't drop it.
        ids.push_back(k_unMetadataId);
    }
    const auto listMissing = [&](uint32_t unFrom, uint32_t unTo) {
        for (uint32_t id = unFrom; id < unTo && id <= k_unMaxPacketId; ++id) {
            if (!rx.received.test(id)) {
                ids.push_back(static_cast<uint16_t>(id));
            }
        }
    };
    if (nGroup < 0) {
        const uint32_t unNow = TRLGetMicroseconds32();
        if (TRLMicrosecondsBetween(rx.unLastRequestTime, unNow) <
            static_cast<int32_t>(k_unRequestQuiet)) {
            return 0;
        }
        rx.unLastRequestTime = unNow;
        const int32_t nQuiet = TRLMicrosecondsBetween(rx.unLastPacketTime, unNow) -
                               static_cast<int32_t>(k_unRequestQuiet);
        // Past the first 4000 µs, each 104 µs of quiet widens the range by one id: 6600 µs give
        // 2600 / 104 = 25, so 25 data ids from the lowest missing one and 5 parity ids are looked
        // at, and the list is cut to 20.
        const uint32_t unBudget =
            nQuiet > 0 ? static_cast<uint32_t>(nQuiet) / k_unPeriodicBudgetMicroseconds : 0;
        listMissing(rx.usLowestMissingDataId,
                    std::min(uint32_t{rx.usLowestMissingDataId} + unBudget, unData));
        if (unBudget > k_unPeriodicRequestLimit) {
            listMissing(unFirstParity,
                        std::min(unFirstParity + unBudget - k_unPeriodicRequestLimit, unParityEnd));
        }
        if (ids.size() > k_unPeriodicRequestLimit) {
            ids.resize(k_unPeriodicRequestLimit);
        }
    } else {
        const auto unGroup = static_cast<uint32_t>(nGroup);
        listMissing(rx.usLowestMissingDataId, std::min(k_unDataPerGroup * unGroup, unData));
        // Q packets are listed even if the sender sent only P; it has built them and can serve
        // them from its slot.
        listMissing(unFirstParity,
                    std::min(k_unFirstParityId + k_unParityPerGroup * unGroup, unParityEnd));
    }
    // 512 ids of two bytes fill 1024 bytes, as much as one video packet carries; a frame lacking
    // more is given up.
    if (ids.size() > k_unRequestLimit) {
        LogInfo("ERROR: While trying to request retransmission of packet #%d, too many packets "
                "were missing even to retransmit.  Aborting",
                rx.nFrame);
        m_bUnrecoverable = true;
        return 0;
    }
    if (ids.empty()) {
        return 0;
    }
    TRLRecord_t request{};
    request.header = {TRLRecordClass_FECControl, TRLFECControl_RetransmitRequest,
                      static_cast<uint16_t>(rx.nFrame),
                      static_cast<uint16_t>(ids.size() * sizeof(uint16_t)), 0};
    std::memcpy(request.payload, ids.data(), ids.size() * sizeof(uint16_t));
    SendRecord(request, true);
    m_owner.AddFrameLogBytes(k_nLogRequests, request.header.usLength + k_unRecordOverhead);
    m_unRetransmitRequested += static_cast<uint32_t>(ids.size());
    m_owner.SetSessionValue("rexmitReq", m_unRetransmitRequested);
    m_owner.RecordTraceMark('B', static_cast<uint32_t>(ids.size()));
    return static_cast<uint32_t>(ids.size());
}

void TRLFECRAID6::CheckRetransmits() {
    // The PC's "enableTimedRetry" as it published it: without it the receiver asks only when a
    // group is announced.
    const std::optional<int32_t> nTimedRetry =
        m_owner.ReadLinkOption(TRLDataLink::k_unTimedRetryVariable);
    // Only a published 0 switches the timed requests off; while the option is absent they run.
    if (nTimedRetry && *nTimedRetry == 0) {
        return;
    }
    const std::scoped_lock lock(m_rxMutex);
    for (TRLFECRXFrame_t& rx : m_rxFrames) {
        if (rx.nFrame >= 0 && rx.HasBuffer()) {
            RequestRetransmit(rx, -1);
        }
    }
}

void TRLFECRAID6::CheckUnrecoverable() {
    if (!m_bUnrecoverable.exchange(false)) {
        return;
    }
    LogInfo("Fault, TRLFEC Received ExperiencedAnUnrecoverableError()\n");
    m_owner.HandleUnrecoverableError(-1);
    const std::scoped_lock lock(m_rxMutex);
    // With -1 the window check is off, and the next complete frame, whatever its number, starts
    // the order anew.
    m_nLastSubmitted = -1;
    if (ITRLFrameRender* pRender = m_owner.GetFrameRender()) {
        pRender->ResetDecoder();
    }
    m_completedBuffers.fill({});
    m_completedSizes.fill(0);
    for (TRLFECRXFrame_t& rx : m_rxFrames) {
        rx.Free();
    }
}
