#pragma once

#include <unistd.h>

#include <utility>

namespace os {

/// Owns one descriptor, or none: for the parts of this layer that the whole process shares, in
/// shared objects of their own that carry no copy of the layer.
class CSharedPartDescriptor {
public:
    explicit CSharedPartDescriptor(int nDescriptor) : m_nDescriptor(nDescriptor) {}
    CSharedPartDescriptor(CSharedPartDescriptor&& other) noexcept
        : m_nDescriptor(std::exchange(other.m_nDescriptor, -1)) {}
    CSharedPartDescriptor& operator=(CSharedPartDescriptor&& other) noexcept {
        std::swap(m_nDescriptor, other.m_nDescriptor);
        return *this;
    }
    ~CSharedPartDescriptor() {
        if (m_nDescriptor >= 0)
            close(m_nDescriptor);
    }

    explicit operator bool() const { return m_nDescriptor >= 0; }
    int Get() const { return m_nDescriptor; }

private:
    int m_nDescriptor;
};

} // namespace os
