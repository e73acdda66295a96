/*
 * Waits on descriptors and passes on their ownership; Release leaves -1 behind, so a descriptor
 * handed over is not closed twice. Waits for one or several end in the same ppoll loop, and the
 * descriptors made here are close-on-exec.
 */
#include "os/filedescriptor.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace os {
namespace {

// The time left is worked out anew on each turn, so signals that interrupt ppoll do not stretch
// the wait. Only a timeout gives false; a failed ppoll returns -1 and counts as ready.
bool Poll(std::span<pollfd> entries, CDeadline deadline) {
    for (;;) {
        const timespec remaining = TicksToTimespec(deadline.Remaining().count());
        const int nReady = ppoll(entries.data(), entries.size(),
                                 deadline.IsNever() ? nullptr : &remaining, nullptr);
        if (nReady >= 0 || errno != EINTR)
            return nReady != 0;
    }
}

bool Poll(int nDescriptor, short nEvents, CDeadline deadline) {
    pollfd entry{.fd = nDescriptor, .events = nEvents};
    return Poll({&entry, 1}, deadline);
}

} // namespace

CFileDescriptor& CFileDescriptor::operator=(CFileDescriptor&& other) noexcept {
    // Moved onto itself, it would otherwise close the descriptor it is to keep.
    if (this != &other) {
        Close();
        m_nDescriptor = other.Release();
    }
    return *this;
}

void CFileDescriptor::Close() {
    if (m_nDescriptor >= 0)
        close(Release());
}

CResult<CFileDescriptor> CFileDescriptor::Duplicate() const {
    // An empty owner passes -1, and fcntl fails with EBADF.
    CFileDescriptor copy(fcntl(m_nDescriptor, F_DUPFD_CLOEXEC, 0));
    if (!copy)
        return CError::Last();
    return copy;
}

bool CFileDescriptor::WaitReadable(CDeadline deadline) const {
    return Poll(m_nDescriptor, POLLIN, deadline);
}

bool CFileDescriptor::WaitWritable(CDeadline deadline) const {
    return Poll(m_nDescriptor, POLLOUT, deadline);
}

std::string CFileDescriptor::ProcPath() const {
    return "/proc/self/fd/" + std::to_string(m_nDescriptor);
}

bool WaitAnyReadable(std::span<const int> descriptors, CDeadline deadline) {
    std::vector<pollfd> entries;
    for (const int nDescriptor : descriptors)
        entries.push_back({.fd = nDescriptor, .events = POLLIN});
    return Poll(entries, deadline);
}

CResult<Pipe_t> CreatePipe() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return CError::Last();
    return Pipe_t{CFileDescriptor(ends[0]), CFileDescriptor(ends[1])};
}

} // namespace os
