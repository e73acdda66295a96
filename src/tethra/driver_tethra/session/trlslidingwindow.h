#pragma once

#include <array>
#include <cstddef>
#include <optional>

/// The last `Capacity` values pushed: once it is full, each push takes the place of the oldest.
template <typename Value, size_t Capacity>
class TRLSlidingWindow {
public:
    /// The value that this one took the place of, once the window is full.
    std::optional<Value> Push(const Value& value) {
        std::optional<Value> replaced;
        if (m_unCount == Capacity)
            replaced = m_values[m_unNext];
        else
            ++m_unCount;
        m_values[m_unNext] = value;
        m_unNext = (m_unNext + 1) % Capacity;
        return replaced;
    }

    size_t Count() const { return m_unCount; }

    /// Calls visit (value) for the newest unCount values, or all of them when there are fewer.
    template <typename Visit>
    void ForNewest(size_t unCount, const Visit& visit) const {
        const size_t unVisits = unCount < m_unCount ? unCount : m_unCount;
        for (size_t unStep = 1; unStep <= unVisits; ++unStep)
            visit(m_values[(m_unNext + Capacity - unStep) % Capacity]);
    }

private:
    std::array<Value, Capacity> m_values{};
    size_t m_unNext = 0; ///< Where the next push goes.
    size_t m_unCount = 0;
};
