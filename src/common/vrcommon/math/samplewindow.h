#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

/// The newest samples of a measurement. Once it is full, each new one pushes the oldest out.
template <class T, uint32_t unCapacity>
class CSampleWindow {
public:
    CSampleWindow() = default;

    /// A full window.
    explicit CSampleWindow(T initial) : m_unCount(unCapacity) { m_samples.fill(initial); }

    void Push(T sample) {
        m_samples[m_unNext] = sample;
        m_unNext = (m_unNext + 1) % unCapacity;
        m_unCount = std::min(m_unCount + 1, unCapacity);
    }
    void Clear() { m_unCount = 0; }

    uint32_t GetCount() const { return m_unCount; }
    bool IsFull() const { return m_unCount == unCapacity; }

    /// Age 0 is the newest sample. The age must be below the count.
    T GetByAge(uint32_t unAge) const {
        return m_samples[(m_unNext + unCapacity - 1 - unAge) % unCapacity];
    }

    /// Of the samples from that age back, as far as there are any.
    T GetSum(uint32_t unFirstAge = 0, uint32_t unMaxCount = unCapacity) const {
        T sum{};
        for (uint32_t unAge = unFirstAge; unAge < m_unCount && unAge - unFirstAge < unMaxCount;
             ++unAge) {
            sum += GetByAge(unAge);
        }
        return sum;
    }

    /// 0 for an empty window.
    T GetMean() const { return m_unCount ? GetSum() / static_cast<T>(m_unCount) : T{}; }

    /// How many of the newest samples are greater than the limit.
    uint32_t CountAbove(T limit, uint32_t unNewest) const {
        uint32_t unAbove = 0;
        for (uint32_t unAge = 0; unAge < std::min(unNewest, m_unCount); ++unAge)
            unAbove += GetByAge(unAge) > limit;
        return unAbove;
    }

    /// The largest sample, where the oldest ones count the less the older they are: a peak fades
    /// over that many samples before it leaves the window. Never below 0.
    T GetRecencyWeightedMax(uint32_t unFadingSamples = unCapacity / 2) const {
        T max{};
        for (uint32_t unRank = 1; unRank <= m_unCount; ++unRank) {
            const T weight = static_cast<T>(std::min(unRank, unFadingSamples + 1)) /
                             static_cast<T>(unFadingSamples + 1);
            max = std::max(max, GetByAge(m_unCount - unRank) * weight);
        }
        return max;
    }

private:
    std::array<T, unCapacity> m_samples{};
    uint32_t m_unNext = 0;
    uint32_t m_unCount = 0;
};
