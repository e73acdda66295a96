#pragma once

#include "os/filedescriptor.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

namespace os {

/// How a child that this process started ended, taken by whoever waits for it first: its starter
/// or the reaper below.
class CChildExit {
public:
    /// Takes the status of the child that the descriptor refers to. Without bBlock, a child that
    /// still runs is left alone. True once the status is taken, by this call or an earlier one.
    bool Reap(const CFileDescriptor& process, bool bBlock);

    /// Its exit code, or 128 plus the signal that ended it. Nothing before Reap, nor when another
    /// waiter in this process took the status first.
    std::optional<int> Status() const;

private:
    mutable std::mutex m_mutex;
    bool m_bReaped = false;
    std::optional<int> m_nStatus;
};

/// The name of the thread that waits for them, in each library or program that starts children.
inline constexpr std::string_view k_svThreadName = "childreaper";

/// Has a thread of this process wait for the child as soon as it ends, so that it stays no zombie
/// even when its starter has let it go or is busy. A thread rather than a SIGCHLD handler, since
/// the program that we are loaded into may have its own. The thread runs while the library or
/// program that started the child is loaded.
void WatchChild(const CFileDescriptor& process, std::shared_ptr<CChildExit> pExit);

} // namespace os
