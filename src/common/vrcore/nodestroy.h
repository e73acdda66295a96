#pragma once

#include <utility>

/// Holds a static object that is never destroyed, so that threads and other static objects may
/// still use it while the program exits. Whatever it allocates outlives an unloaded library:
/// give memory back as soon as it is not needed.
template <typename T>
class CNoDestroy {
public:
    template <typename... Args>
    explicit CNoDestroy(Args&&... args) : m_value(std::forward<Args>(args)...) {}
    ~CNoDestroy() {}

    T& operator*() { return m_value; }
    T* operator->() { return &m_value; }
    T* Get() { return &m_value; }

private:
    union {
        T m_value;
    };
};
