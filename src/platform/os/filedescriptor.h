#pragma once

#include "os/clock.h"
#include "os/error.h"

#include <span>
#include <string>
#include <utility>

namespace os {

/// Owns one descriptor, or none.
class CFileDescriptor {
public:
    CFileDescriptor() = default;
    explicit CFileDescriptor(int nDescriptor) : m_nDescriptor(nDescriptor) {}
    CFileDescriptor(CFileDescriptor&& other) noexcept : m_nDescriptor(other.Release()) {}
    CFileDescriptor& operator=(CFileDescriptor&& other) noexcept;
    ~CFileDescriptor() { Close(); }

    explicit operator bool() const { return m_nDescriptor >= 0; }
    int Get() const { return m_nDescriptor; }

    /// Gives up ownership, for calls that take the descriptor over.
    int Release() { return std::exchange(m_nDescriptor, -1); }
    void Close();
    CResult<CFileDescriptor> Duplicate() const;

    /// Each is also true at the end of the stream or after an error, which the next call reports.
    bool WaitReadable(CDeadline deadline) const;
    bool WaitWritable(CDeadline deadline) const;

    /// A short path by which this process reaches the open file, whatever its own name.
    std::string ProcPath() const;

private:
    int m_nDescriptor = -1;
};

/// Like WaitReadable, for whichever of the descriptors comes first.
bool WaitAnyReadable(std::span<const int> descriptors, CDeadline deadline);

struct Pipe_t {
    CFileDescriptor readEnd;
    CFileDescriptor writeEnd;
};

CResult<Pipe_t> CreatePipe();

} // namespace os
