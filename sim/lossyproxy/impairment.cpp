/*
 * Takes datagrams in and hands them out later, some lost, doubled or delayed. Take runs each one
 * through the drop rules, a burst under way, the loss rate and duplication; what survives enters
 * m_window, ReleaseHeld moves it on to m_due, and TakeDue hands it out once its time has come. The
 * public methods here lock m_mutex, and the private helpers rely on that lock being held, as the
 * mutex is not recursive.
 */
#include "lossyproxy/impairment.h"

#include <algorithm>

namespace {
constexpr int64_t k_nTicksPerMillisecond = 1'000'000;
/// A datagram waits in the reordering window at most this long, so that a quiet link still
/// gets its last datagrams.
constexpr int64_t k_nWindowHoldTicks = 20 * k_nTicksPerMillisecond;
} // namespace

void CImpairment::SetSettings(const Settings_t& settings) {
    const std::scoped_lock lock(m_mutex);
    m_settings = settings;
}

void CImpairment::AddDropRule(const RecordDropRule_t& rule) {
    const std::scoped_lock lock(m_mutex);
    m_rules.push_back(rule);
}

void CImpairment::EndRulesAskedFor(uint16_t usSequence) {
    const std::scoped_lock lock(m_mutex);
    // A rule without a sequence number compares unequal here and stays in force. An ended rule
    // keeps its place with a count of 0, which MatchesDropRule skips.
    for (RecordDropRule_t& rule : m_rules)
        if (rule.bUntilAsked && rule.usSequence == usSequence)
            rule.nCount = 0;
}

bool CImpairment::Chance(double flPercent) {
    return flPercent > 0 && std::uniform_real_distribution<double>(0, 100)(m_random) < flPercent;
}

bool CImpairment::MatchesDropRule(std::span<const std::byte> datagram) {
    if (m_rules.empty() || m_eMode == TRLTransportMode_Aes0 ||
        datagram.size() < TRLHeaderSize(m_eMode))
        return false;
    bool bDrop = false;
    TRLWalkRecords(datagram, TRLHeaderSize(m_eMode), [&](const TRLRecord_t& record) {
        const TRLRecordHeader_t& header = record.header;
        for (RecordDropRule_t& rule : m_rules) {
            // Once bDrop is set nothing more matches, so a datagram uses up one count of one rule,
            // even when several of its records or several rules fit.
            if (bDrop || rule.nCount == 0 || header.unClass != rule.unClass ||
                header.unType != rule.unType ||
                (rule.usSequence && header.usSequence != *rule.usSequence) ||
                (rule.usPacketId && header.usExtra != *rule.usPacketId))
                continue;
            bDrop = true;
            if (rule.nCount > 0)
                --rule.nCount;
        }
    });
    return bDrop;
}

void CImpairment::Take(std::span<const std::byte> datagram, int64_t nNowTicks) {
    const std::scoped_lock lock(m_mutex);
    ++m_counters.nReceived;
    if (MatchesDropRule(datagram)) {
        ++m_counters.nDroppedByRule;
        return;
    }
    if (m_nBurstLeft > 0) {
        --m_nBurstLeft;
        ++m_counters.nLost;
        return;
    }
    if (Chance(m_settings.flLossPercent)) {
        // With nBurst at 3, this datagram is lost and the next two follow without a draw.
        // Datagrams dropped by a rule do not use up the burst.
        m_nBurstLeft = std::max(0, m_settings.nBurst - 1);
        ++m_counters.nLost;
        return;
    }
    const int nCopies = Chance(m_settings.flDuplicatePercent) ? 2 : 1;
    m_counters.nDuplicated += nCopies - 1;
    for (int nCopy = 0; nCopy < nCopies; ++nCopy) {
        m_window.push_back(
            {++m_unArrivals, nNowTicks, std::vector<std::byte>(datagram.begin(), datagram.end())});
        // With a window of 4, three datagrams wait and the fourth arrival lets one of the four go
        // at random.
        if (m_window.size() >= static_cast<size_t>(std::max(1, m_settings.nReorderWindow)))
            ReleaseHeld(std::uniform_int_distribution<size_t>(0, m_window.size() - 1)(m_random));
    }
}

void CImpairment::ReleaseHeld(size_t unIndex) {
    Held_t held = std::move(m_window[unIndex]);
    m_window.erase(m_window.begin() + static_cast<ptrdiff_t>(unIndex));
    // Releasing arrivals 1, 3, 2 counts only 2, which is below the highest number released before
    // it.
    if (held.unArrival < m_unLastReleased)
        ++m_counters.nReordered;
    m_unLastReleased = std::max(m_unLastReleased, held.unArrival);
    // Counted from arrival, so time in the window is part of the delay: after 5 ms there, a delay
    // of 20 ms has 15 left.
    const int64_t nDue =
        held.nArrivalTicks + m_settings.nDelayMilliseconds * k_nTicksPerMillisecond;
    const auto after =
        std::upper_bound(m_due.begin(), m_due.end(), nDue,
                         [](int64_t nTicks, const Due_t& due) { return nTicks < due.nDueTicks; });
    m_due.insert(after, {nDue, held.nArrivalTicks, std::move(held.datagram)});
}

std::vector<std::vector<std::byte>> CImpairment::TakeDue(int64_t nNowTicks) {
    const std::scoped_lock lock(m_mutex);
    // A quiet link still gets the datagrams that wait in the window, and still out of order.
    while (!m_window.empty() && m_window.front().nArrivalTicks + k_nWindowHoldTicks <= nNowTicks)
        ReleaseHeld(std::uniform_int_distribution<size_t>(0, m_window.size() - 1)(m_random));
    std::vector<std::vector<std::byte>> due;
    while (!m_due.empty() && m_due.front().nDueTicks <= nNowTicks) {
        CountDelay(nNowTicks - m_due.front().nArrivalTicks);
        due.push_back(std::move(m_due.front().datagram));
        m_due.pop_front();
    }
    m_counters.nForwarded += static_cast<int64_t>(due.size());
    return due;
}

void CImpairment::CountDelay(int64_t nDelayTicks) {
    // The minimum starts at 0, which no later delay would undercut, so the first delay replaces
    // it.
    const bool bFirst = m_unDelaysCounted++ == 0;
    m_counters.nDelaySumTicks += nDelayTicks;
    m_counters.nMinDelayTicks =
        bFirst ? nDelayTicks : std::min(m_counters.nMinDelayTicks, nDelayTicks);
    m_counters.nMaxDelayTicks = std::max(m_counters.nMaxDelayTicks, nDelayTicks);
}

// At the time given, TakeDue may still return nothing: a datagram that leaves the window after 20
// ms with a delay of 50 ms only moves to m_due, and the next call gives its real due time.
std::optional<int64_t> CImpairment::NextDue() const {
    const std::scoped_lock lock(m_mutex);
    std::optional<int64_t> next;
    if (!m_due.empty())
        next = m_due.front().nDueTicks;
    if (!m_window.empty())
        next =
            std::min(next.value_or(INT64_MAX), m_window.front().nArrivalTicks + k_nWindowHoldTicks);
    return next;
}

ImpairmentCounters_t CImpairment::Counters() const {
    const std::scoped_lock lock(m_mutex);
    return m_counters;
}
