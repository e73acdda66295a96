/*
 * Keeps timed jobs sorted by due time, so the taking thread looks only at the front one. Queue and
 * Wake end its wait through one condition variable, and the mutex guards both the list and the
 * wake flag.
 */
#include "tethra/driver_tethra/session/trlworkqueue.h"

#include "tethra/driver_tethra/link/trlclock.h"

#include <algorithm>
#include <chrono>

void TRLWorkQueue::Queue(const TRLWorkItem_t& item) {
    bool bFront = false;
    {
        const std::scoped_lock lock(m_mutex);
        // Stops at the first item due strictly later: a new item due at 200 goes behind those
        // already due at 200.
        const auto later = std::find_if(m_items.begin(), m_items.end(), [&](const auto& queued) {
            return TRLMicrosecondsBetween(item.unDueTime, queued.unDueTime) > 0;
        });
        bFront = later == m_items.begin();
        m_items.insert(later, item);
    }
    // Only a new front item shortens the wait in progress.
    if (bFront)
        m_wake.notify_one();
}

std::optional<TRLWorkItem_t> TRLWorkQueue::TakeDue() {
    std::unique_lock lock(m_mutex);
    int32_t nWait = k_unIdleWaitMicroseconds;
    if (!m_items.empty())
        nWait = TRLMicrosecondsBetween(TRLGetMicroseconds32(), m_items.front().unDueTime);
    // The flag keeps a Wake that came before the wait from being lost. An early wake-up does no
    // harm, as the due time is checked again below.
    if (nWait > 0 && !m_bWoken)
        m_wake.wait_for(lock, std::chrono::microseconds(nWait));
    m_bWoken = false;
    if (m_items.empty() ||
        TRLMicrosecondsBetween(m_items.front().unDueTime, TRLGetMicroseconds32()) < 0)
        return std::nullopt;
    TRLWorkItem_t item = m_items.front();
    m_items.pop_front();
    return item;
}

void TRLWorkQueue::Wake() {
    {
        const std::scoped_lock lock(m_mutex);
        m_bWoken = true;
    }
    m_wake.notify_one();
}

size_t TRLWorkQueue::Size() const {
    const std::scoped_lock lock(m_mutex);
    return m_items.size();
}
