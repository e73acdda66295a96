#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

namespace os {

/// How a child that this process started ended, taken by whoever waits for it first: its starter
/// or the reaper below.
class [[gnu::visibility("default")]] CChildExit {
public:
    /// Takes the status of the child that the process descriptor refers to. Without bBlock, a
    /// child that still runs is left alone. True once the status is taken, by this call or an
    /// earlier one.
    bool Reap(int nProcess, bool bBlock);

    /// Its exit code, or 128 plus the signal that ended it. Nothing before Reap, nor when another
    /// waiter in this process took the status first.
    std::optional<int> Status() const;

private:
    mutable std::mutex m_mutex;
    bool m_bReaped = false;
    std::optional<int> m_nStatus;
};

/// The name of the thread that waits for them.
inline constexpr std::string_view k_svThreadName = "childreaper";

/// Has a thread of this process wait for the child of the process descriptor as soon as it ends,
/// so that it stays no zombie even when its starter has let it go or is busy, or the library that
/// started it has been unloaded. A thread rather than a SIGCHLD handler, since the program that we
/// are loaded into may have its own. A process has one such thread, in a shared object that stays
/// loaded, for the children of every copy of the os layer in it.
///
/// The exit is made here, so that whoever holds it last may drop it when the library that asked
/// for it has gone. Without a descriptor of its own for the reaper, the child is left to its
/// starter's wait.
[[gnu::visibility("default")]] std::shared_ptr<CChildExit> WatchChild(int nProcess);

} // namespace os
