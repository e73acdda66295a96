#pragma once

#include "outside/openxr.h"

#include <cstring>
#include <deque>
#include <mutex>

/// The events that the application has yet to poll, oldest first. For any thread.
class CQxrEventQueue {
public:
    /// Sets the event's `type`. One that is bound to a session goes when that session does.
    template <class Event>
    void QueueEvent(Event event, XrSession hBoundTo = XR_NULL_HANDLE) {
        event.type = k_eXrStructureType<Event>;
        const std::lock_guard lock(m_mutex);
        XrEventQueueEntry& entry = m_entries.emplace_back();
        entry.hBoundTo = hBoundTo;
        std::memcpy(&entry.buffer, &event, sizeof(event));
    }

    bool PopEvent(XrEventDataBuffer& buffer) {
        const std::lock_guard lock(m_mutex);
        if (m_entries.empty())
            return false;
        buffer = m_entries.front().buffer;
        m_entries.pop_front();
        return true;
    }

    void RemoveEventsForHandle(XrSession hSession) {
        const std::lock_guard lock(m_mutex);
        std::erase_if(m_entries,
                      [&](const XrEventQueueEntry& entry) { return entry.hBoundTo == hSession; });
    }

private:
    struct XrEventQueueEntry {
        XrEventDataBuffer buffer;
        XrSession hBoundTo;
    };

    std::mutex m_mutex;
    std::deque<XrEventQueueEntry> m_entries;
};
