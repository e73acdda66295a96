#pragma once

#include "tethra/driver_tethra/link/trlpacketformat.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <random>
#include <span>
#include <vector>

/// Drops a datagram that holds a record of this class and type, and of this sequence number and
/// packet id when given; the first nCount such datagrams, or all of them when nCount is below 0.
/// A rule that holds until asked ends once the headset asks for its sequence number again.
struct RecordDropRule_t {
    uint8_t unClass = 0;
    uint8_t unType = 0;
    std::optional<uint16_t> usSequence;
    std::optional<uint16_t> usPacketId;
    int nCount = -1;
    bool bUntilAsked = false;
};

/// What one direction of the relay did.
struct ImpairmentCounters_t {
    int64_t nReceived = 0;
    int64_t nForwarded = 0;
    int64_t nLost = 0;       ///< by the loss rate, bursts included
    int64_t nDuplicated = 0; ///< extra copies sent
    int64_t nReordered = 0;  ///< sent behind a datagram that came after them
    int64_t nDroppedByRule = 0;
    /// How long the forwarded datagrams were held, from arrival to release (ns): the sum, the
    /// least and the most; 0 before the first.
    int64_t nDelaySumTicks = 0;
    int64_t nMinDelayTicks = 0;
    int64_t nMaxDelayTicks = 0;
};

/// What happens to the datagrams of one direction: loss with bursts, duplication, a reordering
/// window and a fixed delay, and drops by record, which only OPEN and MID0 let it read.
class CImpairment {
public:
    struct Settings_t {
        double flLossPercent = 0;
        /// Datagrams lost together once one is lost.
        int nBurst = 1;
        double flDuplicatePercent = 0;
        /// Datagrams held back and let go in random order; 0 or 1 keeps the order.
        int nReorderWindow = 0;
        int nDelayMilliseconds = 0;
    };

    struct Due_t {
        int64_t nDueTicks;
        int64_t nArrivalTicks;
        std::vector<std::byte> datagram;
    };

    CImpairment(ETRLTransportMode eMode, uint32_t unSeed) : m_eMode(eMode), m_random(unSeed) {}

    void SetSettings(const Settings_t& settings);
    void AddDropRule(const RecordDropRule_t& rule);
    /// The headset asked for frame usSequence: the rules for it that hold until asked end.
    void EndRulesAskedFor(uint16_t usSequence);

    /// Takes one datagram that arrived now.
    void Take(std::span<const std::byte> datagram, int64_t nNowTicks);
    /// The datagrams due by now, in the order to send them.
    std::vector<std::vector<std::byte>> TakeDue(int64_t nNowTicks);
    /// When the next one falls due, if any is held.
    std::optional<int64_t> NextDue() const;

    ImpairmentCounters_t Counters() const;

private:
    bool MatchesDropRule(std::span<const std::byte> datagram);
    bool Chance(double flPercent);

    const ETRLTransportMode m_eMode;
    mutable std::mutex m_mutex;
    std::minstd_rand m_random;
    Settings_t m_settings;
    std::vector<RecordDropRule_t> m_rules;
    int m_nBurstLeft = 0;
    struct Held_t {
        uint64_t unArrival;
        int64_t nArrivalTicks;
        std::vector<std::byte> datagram;
    };
    void ReleaseHeld(size_t unIndex);
    void CountDelay(int64_t nDelayTicks);

    /// The reordering window, in arrival order.
    std::vector<Held_t> m_window;
    uint64_t m_unArrivals = 0;
    uint64_t m_unLastReleased = 0;
    std::deque<Due_t> m_due;
    uint64_t m_unDelaysCounted = 0;
    ImpairmentCounters_t m_counters;
};
