#pragma once

#include "tethra/driver_tethra/session/trlworkitem.h"

#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>

/// The events thread's queue, in order of due time; items due together keep their order of
/// arrival. Due times are 32-bit microseconds compared by signed difference, so the order
/// survives the wrap of the clock. Any thread queues; one thread takes.
class TRLWorkQueue {
public:
    static constexpr uint32_t k_unIdleWaitMicroseconds = 10000;

    void Queue(const TRLWorkItem_t& item);
    /// The first item once it is due, waiting at most until then (10 ms when empty) or until
    /// Wake; none when the wait ended first.
    std::optional<TRLWorkItem_t> TakeDue();
    /// Ends a wait in TakeDue at once.
    void Wake();
    size_t Size() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::list<TRLWorkItem_t> m_items;
    bool m_bWoken = false;
};
