/*
 * Matches the video records that come from the driver with the retransmit requests that went to
 * it. NoteToDriver stores each request with empty results; NoteFromDriver fills them in, or files
 * a packet that no stored request asked for under its frame. A request has to be noted before its
 * answer arrives, or the answer counts as unasked. One mutex guards both lists, and the readers
 * return copies.
 */
#include "lossyproxy/retransmitwatch.h"

#include "tethra/driver_tethra/link/trlvideorecords.h"

#include <algorithm>
#include <cstring>

bool CRetransmitWatch::Readable(std::span<const std::byte> datagram) const {
    return m_eMode != TRLTransportMode_Aes0 && datagram.size() >= TRLHeaderSize(m_eMode);
}

std::vector<uint16_t> CRetransmitWatch::NoteToDriver(std::span<const std::byte> datagram,
                                                     int64_t nNowTicks) {
    std::vector<uint16_t> frames;
    if (!Readable(datagram))
        return frames;
    const std::scoped_lock lock(m_mutex);
    TRLWalkRecords(datagram, TRLHeaderSize(m_eMode), [&](const TRLRecord_t& record) {
        if (record.header.unClass != TRLRecordClass_FECControl ||
            record.header.unType != TRLFECControl_RetransmitRequest)
            return;
        Request_t request{.usFrame = record.header.usSequence, .nTicks = nNowTicks};
        // Two bytes per id, so a length of 6 gives three ids. The three vectors stay equally long,
        // because one index serves them all.
        request.ids.resize(record.header.usLength / sizeof(uint16_t));
        std::memcpy(request.ids.data(), record.payload, request.ids.size() * sizeof(uint16_t));
        request.resendCounts.assign(request.ids.size(), 0);
        request.firstResendTicks.assign(request.ids.size(), -1);
        frames.push_back(request.usFrame);
        m_requests.push_back(std::move(request));
        if (m_requests.size() > k_unRequestsKept)
            m_requests.pop_front();
    });
    return frames;
}

void CRetransmitWatch::NoteFromDriver(std::span<const std::byte> datagram, int64_t nNowTicks) {
    if (!Readable(datagram))
        return;
    const std::scoped_lock lock(m_mutex);
    TRLWalkRecords(datagram, TRLHeaderSize(m_eMode), [&](const TRLRecord_t& record) {
        const TRLRecordHeader_t& header = record.header;
        if (header.unClass != TRLRecordClass_Video ||
            (header.unType != TRLVideoRecord_Metadata && header.unType != TRLVideoRecord_Packet))
            return;
        const uint16_t usId = header.unType == TRLVideoRecord_Metadata
                                  ? TRLFECLayout::k_unMetadataId
                                  : header.usExtra;
        // A record sent back answers the newest request that asked for it; any other is the
        // driver's own.
        for (auto request = m_requests.rbegin(); request != m_requests.rend(); ++request) {
            // A request for this frame that lacks the id is passed over, and an older one may
            // still take the record.
            if (request->usFrame != header.usSequence)
                continue;
            for (size_t unIndex = 0; unIndex < request->ids.size(); ++unIndex) {
                if (request->ids[unIndex] != usId)
                    continue;
                if (request->resendCounts[unIndex]++ == 0)
                    request->firstResendTicks[unIndex] = nNowTicks - request->nTicks;
                // Leaves only this record's callback, and the walk goes on. An id listed twice in
                // a request is credited at its first place only.
                return;
            }
        }
        if (header.unType == TRLVideoRecord_Packet)
            NoteSentPacket(header.usSequence, usId);
    });
}

std::vector<CRetransmitWatch::Request_t> CRetransmitWatch::Requests() const {
    const std::scoped_lock lock(m_mutex);
    return {m_requests.begin(), m_requests.end()};
}

// Needs m_mutex held, as in NoteFromDriver. Frames are ordered by when their first packet was
// noted, not by number, so the step from 65535 to 0 does not upset which one is dropped. A later
// packet of a known frame does not move it to the front.
void CRetransmitWatch::NoteSentPacket(uint16_t usFrame, uint16_t usId) {
    const auto frame =
        std::ranges::find(m_sentPackets, usFrame, &decltype(m_sentPackets)::value_type::first);
    if (frame != m_sentPackets.end()) {
        frame->second.insert(usId);
        return;
    }
    m_sentPackets.push_front({usFrame, {usId}});
    if (m_sentPackets.size() > k_unFramesKept)
        m_sentPackets.pop_back();
}

std::vector<uint16_t> CRetransmitWatch::SentPackets(uint16_t usFrame) const {
    const std::scoped_lock lock(m_mutex);
    // The set has already sorted the ids and merged repeats, so a packet sent twice unasked
    // appears once.
    for (const auto& [usEach, ids] : m_sentPackets)
        if (usEach == usFrame)
            return {ids.begin(), ids.end()};
    return {};
}
