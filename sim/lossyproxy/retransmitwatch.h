#pragma once

#include "tethra/driver_tethra/link/trlpacketformat.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <span>
#include <utility>
#include <vector>

/// Watches the headset's retransmit requests (class 4, type 5) as the relay forwards them to the
/// driver, and the video records that the driver sends back for them as they reach the relay,
/// and which packets of its newest frames the driver sent unasked; only OPEN and MID0 let it read
/// them.
class CRetransmitWatch {
public:
    /// One request as it left for the driver.
    struct Request_t {
        uint16_t usFrame = 0;
        int64_t nTicks = 0;
        /// The packet ids asked for; 0xFFFF is the metadata record.
        std::vector<uint16_t> ids;
        /// Per id: the records sent back for it since, and nanoseconds from the request to the
        /// first of them (-1 for none).
        std::vector<int> resendCounts;
        std::vector<int64_t> firstResendTicks;
    };
    static constexpr size_t k_unRequestsKept = 1024;
    /// Frames whose packet ids are kept, the newest.
    static constexpr size_t k_unFramesKept = 64;

    explicit CRetransmitWatch(ETRLTransportMode eMode) : m_eMode(eMode) {}

    /// A datagram forwarded to the driver; the frames that its requests asked for.
    std::vector<uint16_t> NoteToDriver(std::span<const std::byte> datagram, int64_t nNowTicks);
    /// A datagram that came from the driver.
    void NoteFromDriver(std::span<const std::byte> datagram, int64_t nNowTicks);

    std::vector<Request_t> Requests() const;
    /// The ids of the packets of that frame that came from the driver other than in answer to a
    /// request, ascending, each once; empty for a frame too old or not seen.
    std::vector<uint16_t> SentPackets(uint16_t usFrame) const;

private:
    bool Readable(std::span<const std::byte> datagram) const;
    void NoteSentPacket(uint16_t usFrame, uint16_t usId);

    const ETRLTransportMode m_eMode;
    mutable std::mutex m_mutex;
    std::deque<Request_t> m_requests;
    /// The newest frames first, with the ids of their packets.
    std::deque<std::pair<uint16_t, std::set<uint16_t>>> m_sentPackets;
};
