#pragma once

#include "os/error.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <pthread.h>
#include <string_view>

namespace os {

/// A thread with a chosen stack size, whose crash can be handled even when that stack is full.
/// Dropping the object leaves the thread running.
class CNativeThread {
public:
    /// A stack size of 0 is the default size.
    static CResult<CNativeThread> Start(std::function<void()> body, size_t unStackSize = 0);

    CNativeThread(CNativeThread&& other) noexcept
        : m_handle(std::exchange(other.m_handle, std::nullopt)) {}
    ~CNativeThread();

    /// Returns once the thread runs no code any more. Not for several callers at once.
    void Join();

    /// Has the thread unwind from the next system call that can be cancelled.
    void Cancel();

private:
    explicit CNativeThread(pthread_t handle) : m_handle(handle) {}

    std::optional<pthread_t> m_handle;
};

uint32_t GetCurrentThreadId();

/// Names a thread of this process with the first 15 bytes. The main thread keeps its name, which is
/// also the name of the process.
void SetThreadName(uint32_t unThreadId, std::string_view svName);

/// From -20, the most favoured, to 19. Lowering the number takes a right that most users lack.
CStatus SetThreadNiceness(uint32_t unThreadId, int nNiceness);
CStatus SetProcessNiceness(uint32_t unProcessId, int nNiceness);

/// While it lives, the calling thread runs at the niceness given, and so does every thread that it
/// starts meanwhile, for good: that is how threads that a library starts inside one of its calls
/// get it. Then the calling thread has its own niceness again. False where the niceness was
/// refused.
class CStartThreadsAtNiceness {
public:
    explicit CStartThreadsAtNiceness(int nNiceness);
    ~CStartThreadsAtNiceness();
    CStartThreadsAtNiceness(const CStartThreadsAtNiceness&) = delete;
    CStartThreadsAtNiceness& operator=(const CStartThreadsAtNiceness&) = delete;

    explicit operator bool() const { return m_bApplied; }

private:
    int m_nOwnNiceness = 0;
    bool m_bApplied = false;
};

/// Ranks the calling process's session among the machine's sessions as a niceness ranks a thread
/// among those of its session: the kernel shares the processors between sessions first
/// (`/proc/sys/kernel/sched_autogroup_enabled`), so that a thread's own niceness weighs only
/// within its session, and each busy session elsewhere weighs as much as this whole one. Unlike
/// running ahead of ordinary threads, the other sessions keep their share. Only a process that
/// leads a session of its own may favour it, never the session of a shell that started it: it
/// fails with ESRCH elsewhere, and with EPERM where the kernel refuses the niceness.
CStatus FavourOwnSession(int nNiceness);
/// The niceness that the calling process's session has among the machine's sessions.
CResult<int> GetOwnSessionNiceness();

/// Has the thread run ahead of every thread of the ordinary policy on the machine, as a thread
/// that must keep pace with a display does. Niceness ranks a thread only among those of its own
/// session or control group, so that a busy session elsewhere holds it up whatever its niceness.
/// Threads that it starts have the ordinary policy. The kernel lets a process with CAP_SYS_NICE, or
/// one whose rtprio limit (`ulimit -r`, limits.conf's `rtprio`) is 2 or more, run it ahead of the
/// threads that CStartThreadsRealtime starts too; at a limit of 1 it runs at the lowest real-time
/// priority; it fails with EPERM otherwise.
CStatus SetThreadRealtime(uint32_t unThreadId);

/// Has every thread of another process run ahead of ordinary ones, as CStartThreadsRealtime does,
/// with the same bound on how long one may run without waiting where the caller may change the
/// process's limits; a thread that runs ahead already keeps its priority. Threads that they start
/// have the ordinary policy. Gives how many threads run ahead; fails with the kernel's refusal, as
/// SetThreadRealtime() does, and with ESRCH where the process is gone.
CResult<uint32_t> SetProcessRealtime(uint32_t unProcessId);

/// A thread of the process ran too long ahead of ordinary ones without waiting, which spins: from
/// then on none runs ahead, and SetThreadRealtime() fails.
bool WasRealtimeWithdrawn();

/// While it lives, the calling thread runs ahead of ordinary threads as above but behind those
/// that SetThreadRealtime() raised, and every thread that it starts meanwhile does so for good, as
/// CStartThreadsAtNiceness does with a niceness: the threads that work for a time-critical one.
/// They are bounded as SetThreadRealtime() bounds its. Then the calling thread has its own policy
/// again. False where the kernel refused, or grants only the lowest real-time priority (an rtprio
/// limit of 1), which would leave no time-critical thread ahead of them.
class CStartThreadsRealtime {
public:
    CStartThreadsRealtime();
    ~CStartThreadsRealtime();
    CStartThreadsRealtime(const CStartThreadsRealtime&) = delete;
    CStartThreadsRealtime& operator=(const CStartThreadsRealtime&) = delete;

    explicit operator bool() const { return m_bApplied; }

private:
    int m_nOwnPolicy = 0;
    int m_nOwnPriority = 0;
    bool m_bApplied = false;
};

/// Has the sleeps of the calling thread, and of those it starts, end as exactly as they can.
CStatus RequestExactTimers();

} // namespace os
