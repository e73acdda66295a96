#pragma once

#include <mutex>

/// One input value of a hand pose logic, with its own lock, so that the controller's thread can
/// set it while the evaluator's thread reads it.
template <typename T>
class CLockedInput {
public:
    explicit CLockedInput(T initial = {}) : m_value(initial) {}

    void Set(const T& value) {
        const std::scoped_lock lock(m_mutex);
        m_value = value;
    }
    T Get() const {
        const std::scoped_lock lock(m_mutex);
        return m_value;
    }

private:
    mutable std::mutex m_mutex;
    T m_value;
};
