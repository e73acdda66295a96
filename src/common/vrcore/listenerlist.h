#pragma once

#include <algorithm>
#include <mutex>
#include <vector>

/// Listeners (not owned) that are called one at a time, in the order they were added.
/// A listener may add, remove and notify from inside its call.
template <typename T>
class CListenerList {
public:
    /// Does nothing for a listener that is already in the list.
    void Add(T* pListener) {
        std::scoped_lock lock(m_mutex);
        if (std::ranges::find(m_listeners, pListener) == m_listeners.end())
            m_listeners.push_back(pListener);
    }

    /// Waits for a call in progress on another thread; the listener is never called afterwards.
    void Remove(T* pListener) {
        std::scoped_lock lock(m_mutex);
        std::ranges::replace(m_listeners, pListener, static_cast<T*>(nullptr));
        CloseGaps();
    }

    template <typename Function>
    void ForEach(Function call) {
        std::scoped_lock lock(m_mutex);
        ++m_nWalks;
        for (size_t i = 0; i < m_listeners.size(); ++i) {
            if (m_listeners[i])
                call(*m_listeners[i]);
        }
        --m_nWalks;
        CloseGaps();
    }

private:
    void CloseGaps() {
        if (m_nWalks == 0 && std::erase(m_listeners, nullptr) > 0)
            m_listeners.shrink_to_fit();
    }

    std::recursive_mutex m_mutex;
    std::vector<T*> m_listeners; ///< Null where one was removed during a walk.
    int m_nWalks = 0;
};
