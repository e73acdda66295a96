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

private:
    std::array<Value, Capacity> m_values{};
    size_t m_unNext = 0; ///< Where the next push goes.
    size_t m_unCount = 0;
};
