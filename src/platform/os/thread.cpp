#include "os/thread.h"

#include "os/crashdump.h"
#include "os/files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <pthread.h>
#include <sched.h>
#include <string_view>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace os {
namespace {

using Body_t = std::function<void()>;

/// Low real-time priorities: such a thread goes ahead of every ordinary one, and the machine's own
/// real-time threads (interrupt handlers, watchdogs) go ahead of it. A time-critical thread goes
/// ahead of the threads that work for it, so that a pacing thread wakes on time even while they
/// take every processor that they may.
constexpr int k_nRealtimePriority = 2;
constexpr int k_nStartedRealtimePriority = 1;

// How long a thread ahead of ordinary ones may run without waiting, in microseconds of processor
// time. A frame's work on a busy machine's software GPU waits many times within 50 ms, and a
// shader that the software GPU builds for a new pipeline on the calling thread takes some hundred
// milliseconds; a thread that runs on past the first bound spins, and would starve every ordinary
// thread of its processor where the kernel throttles real-time threads not at all. There the
// process's threads go back to the ordinary policy for good; the kernel ends the process at the
// second, should they not have.
constexpr rlim_t k_ulRealtimeRunUs = 1'000'000;
constexpr rlim_t k_ulRealtimeRunKillUs = 4'000'000;

bool IsRealtimePolicy(int nPolicy) {
    nPolicy &= ~SCHED_RESET_ON_FORK;
    return nPolicy == SCHED_RR || nPolicy == SCHED_FIFO;
}

/// Every thread of the process that runs ahead of ordinary ones goes back to the ordinary policy,
/// with its niceness. Only system calls, as in a signal handler. True where one did.
bool WithdrawRealtime() {
    const int nTasks = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (nTasks < 0)
        return false;
    bool bWithdrawn = false;
    alignas(8) char entries[4096];
    for (long lRead; (lRead = syscall(SYS_getdents64, nTasks, entries, sizeof(entries))) > 0;) {
        for (long lOffset = 0; lOffset < lRead;) {
            // A linux_dirent64: inode, offset, record length, type, then the name.
            uint16_t unRecordLength;
            std::memcpy(&unRecordLength, entries + lOffset + 16, sizeof(unRecordLength));
            const char* pchName = entries + lOffset + 19;
            lOffset += unRecordLength;
            pid_t nThread = 0;
            for (; *pchName >= '0' && *pchName <= '9'; ++pchName)
                nThread = nThread * 10 + (*pchName - '0');
            const sched_param ordinary{.sched_priority = 0};
            if (nThread > 0 && IsRealtimePolicy(sched_getscheduler(nThread)) &&
                sched_setscheduler(nThread, SCHED_OTHER, &ordinary) == 0) {
                bWithdrawn = true;
            }
        }
    }
    close(nTasks);
    return bWithdrawn;
}

/// Once a thread of the process ran too long ahead of ordinary ones, the first bound is the
/// second: the mark, which every copy of this layer in the process reads, that none runs ahead
/// again.
bool IsRealtimeWithdrawn() {
    rlimit limit{};
    return getrlimit(RLIMIT_RTTIME, &limit) != 0 || limit.rlim_cur >= limit.rlim_max;
}

/// The kernel's SIGXCPU for a real-time thread that reached the first bound. It may reach another
/// thread than that one, which may block the signal, so every such thread of the process goes.
/// Only system calls, as in any signal handler.
void OnRealtimeRunTooLong(int) {
    const int nSavedErrno = errno;
    rlimit limit{};
    if (getrlimit(RLIMIT_RTTIME, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_RTTIME, &limit);
    }
    if (WithdrawRealtime()) {
        constexpr std::string_view k_svMessage =
            "A thread ran too long ahead of ordinary ones: this process's threads run as "
            "ordinary ones from now on\n";
        static_cast<void>(write(STDERR_FILENO, k_svMessage.data(), k_svMessage.size()));
    }
    errno = nSavedErrno;
}

/// The bounds above for the process (0 for this one), where it has none as tight.
bool BoundRealtimeRunsOf(pid_t nProcessId) {
    rlimit limit{};
    if (prlimit(nProcessId, RLIMIT_RTTIME, nullptr, &limit) != 0)
        return false;
    limit.rlim_max = std::min(limit.rlim_max, k_ulRealtimeRunKillUs);
    limit.rlim_cur = std::min({limit.rlim_cur, limit.rlim_max, k_ulRealtimeRunUs});
    return prlimit(nProcessId, RLIMIT_RTTIME, &limit, nullptr) == 0;
}

/// The bounds above, and the handler of the first where the signal has none yet: another copy of
/// this layer in the process may have installed its own, or the program its. The handler lies in
/// the library of this copy, which may be unloaded: then the signal's default, which ends the
/// process at the first bound, takes its place.
class CRealtimeRunBound {
public:
    CRealtimeRunBound() {
        if (!BoundRealtimeRunsOf(0))
            return;
        m_bBounded = true;
        struct sigaction current {};
        if (sigaction(SIGXCPU, nullptr, &current) != 0 || current.sa_handler != SIG_DFL)
            return;
        struct sigaction action {};
        action.sa_handler = OnRealtimeRunTooLong;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        m_bHandles = sigaction(SIGXCPU, &action, nullptr) == 0;
    }

    ~CRealtimeRunBound() {
        struct sigaction current {};
        if (m_bHandles && sigaction(SIGXCPU, nullptr, &current) == 0 &&
            current.sa_handler == OnRealtimeRunTooLong) {
            signal(SIGXCPU, SIG_DFL);
        }
    }

    CRealtimeRunBound(const CRealtimeRunBound&) = delete;
    CRealtimeRunBound& operator=(const CRealtimeRunBound&) = delete;

    bool IsBounded() const { return m_bBounded; }

private:
    bool m_bBounded = false;
    bool m_bHandles = false;
};

/// Before the first thread runs ahead of ordinary ones. False where the bound cannot be set; then
/// no thread runs ahead.
bool BoundRealtimeRuns() {
    static const CRealtimeRunBound s_bound;
    return s_bound.IsBounded();
}

/// Round robin, so that two such threads of equal priority on one processor take turns. The kernel
/// decides whether the process may.
CStatus SetRealtime(uint32_t unThreadId, int nFlags, int nPriority = k_nRealtimePriority) {
    if (!BoundRealtimeRuns() || IsRealtimeWithdrawn())
        return CError(EPERM);
    const sched_param param{.sched_priority = nPriority};
    return sched_setscheduler(static_cast<pid_t>(unThreadId), SCHED_RR | nFlags, &param) == 0
               ? CStatus()
               : CError::Last();
}

/// Thread-local data lies in the stack, and the C library needs room there as well.
constexpr size_t k_unLeastStackSize = 256 * 1024;

void* RunBody(void* pBody) {
    const std::unique_ptr<Body_t> pOwnedBody(static_cast<Body_t*>(pBody));
    const CSignalStack signalStack;
    (*pOwnedBody)();
    return nullptr;
}

} // namespace

CResult<CNativeThread> CNativeThread::Start(std::function<void()> body, size_t unStackSize) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    if (unStackSize != 0)
        pthread_attr_setstacksize(&attributes, std::max(unStackSize, k_unLeastStackSize));

    auto pBody = std::make_unique<Body_t>(std::move(body));
    pthread_t handle;
    const int nError = pthread_create(&handle, &attributes, RunBody, pBody.get());
    pthread_attr_destroy(&attributes);
    if (nError != 0)
        return CError(nError);

    static_cast<void>(pBody.release());
    return CNativeThread(handle);
}

CNativeThread::~CNativeThread() {
    if (m_handle)
        pthread_detach(*m_handle);
}

void CNativeThread::Join() {
    if (m_handle)
        pthread_join(*std::exchange(m_handle, std::nullopt), nullptr);
}

void CNativeThread::Cancel() {
    if (m_handle)
        pthread_cancel(*m_handle);
}

namespace {

/// Counts the forks in this process's line: the one thread of a forked child has an id of its
/// own, and finds the id that it kept from its parent out of date.
std::atomic<uint32_t> g_unForks = 0;

[[maybe_unused]] const int g_nForkWatch =
    pthread_atfork(nullptr, nullptr, [] { g_unForks.fetch_add(1, std::memory_order_relaxed); });

} // namespace

uint32_t GetCurrentThreadId() {
    // Every lock of a named mutex asks, and the system call would cost more than the lock.
    struct Known_t {
        uint32_t unThreadId = 0;
        uint32_t unForks = 0;
    };
    constinit thread_local Known_t t_known;
    const uint32_t unForks = g_unForks.load(std::memory_order_relaxed);
    if (t_known.unThreadId == 0 || t_known.unForks != unForks)
        t_known = {static_cast<uint32_t>(gettid()), unForks};
    return t_known.unThreadId;
}

void SetThreadName(uint32_t unThreadId, std::string_view svName) {
    if (unThreadId != static_cast<uint32_t>(getpid())) {
        static_cast<void>(
            WriteFile("/proc/self/task/" + std::to_string(unThreadId) + "/comm", svName));
    }
}

CStatus SetThreadNiceness(uint32_t unThreadId, int nNiceness) {
    return setpriority(PRIO_PROCESS, unThreadId, nNiceness) == 0 ? CStatus() : CError::Last();
}

CStatus SetProcessNiceness(uint32_t unProcessId, int nNiceness) {
    const auto threads = ListFolder("/proc/" + std::to_string(unProcessId) + "/task");
    if (!threads)
        return threads.Error();

    // A thread may end meanwhile, so the main thread's answer stands for all.
    for (const std::string& sThreadId : *threads)
        static_cast<void>(SetThreadNiceness(std::stoul(sThreadId), nNiceness));
    return SetThreadNiceness(unProcessId, nNiceness);
}

CResult<uint32_t> SetProcessRealtime(uint32_t unProcessId) {
    const auto threads = ListFolder("/proc/" + std::to_string(unProcessId) + "/task");
    if (!threads)
        return threads.Error();
    // Changing another user's limits takes CAP_SYS_RESOURCE, which a process may lack that has
    // CAP_SYS_NICE; a process of this layer bounds its own as its first thread asks to run ahead.
    static_cast<void>(BoundRealtimeRunsOf(static_cast<pid_t>(unProcessId)));

    // A thread that runs ahead already keeps its priority: a time-critical one stays ahead of the
    // threads that work for it.
    uint32_t unRaised = 0;
    for (const std::string& sThreadId : *threads) {
        const auto nThread = static_cast<pid_t>(std::stoul(sThreadId));
        const sched_param param{.sched_priority = k_nStartedRealtimePriority};
        if (IsRealtimePolicy(sched_getscheduler(nThread)) ||
            sched_setscheduler(nThread, SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0) {
            ++unRaised;
        } else if (errno != ESRCH) {
            return CError::Last();
        }
    }
    // Every thread ended meanwhile: so has the process.
    return unRaised ? CResult<uint32_t>(unRaised) : CError(ESRCH);
}

CStartThreadsAtNiceness::CStartThreadsAtNiceness(int nNiceness) {
    const auto unThreadId = static_cast<id_t>(GetCurrentThreadId());
    // -1 is a niceness too, so only errno tells a failure.
    errno = 0;
    m_nOwnNiceness = getpriority(PRIO_PROCESS, unThreadId);
    m_bApplied = errno == 0 && setpriority(PRIO_PROCESS, unThreadId, nNiceness) == 0;
}

CStartThreadsAtNiceness::~CStartThreadsAtNiceness() {
    if (m_bApplied)
        static_cast<void>(SetThreadNiceness(GetCurrentThreadId(), m_nOwnNiceness));
}

CStatus FavourOwnSession(int nNiceness) {
    if (getsid(0) != getpid())
        return CError(ESRCH);
    return WriteFile("/proc/self/autogroup", std::to_string(nNiceness));
}

CResult<int> GetOwnSessionNiceness() {
    // "/autogroup-123 nice -20"
    const CResult<std::string> text = ReadFile("/proc/self/autogroup", k_ulMaxSmallFileBytes);
    if (!text)
        return text.Error();
    constexpr std::string_view k_svNice = " nice ";
    const size_t nAt = text->find(k_svNice);
    int nNiceness = 0;
    if (nAt == std::string::npos || std::from_chars(text->data() + nAt + k_svNice.size(),
                                                    text->data() + text->size(), nNiceness)
                                            .ec != std::errc())
        return CError(EINVAL);
    return nNiceness;
}

bool WasRealtimeWithdrawn() {
    return BoundRealtimeRuns() && IsRealtimeWithdrawn();
}

CStatus SetThreadRealtime(uint32_t unThreadId) {
    // An rtprio limit of 1 grants only the lowest priority.
    const CStatus status = SetRealtime(unThreadId, SCHED_RESET_ON_FORK);
    return status || status.Error().Code() != EPERM
               ? status
               : SetRealtime(unThreadId, SCHED_RESET_ON_FORK, k_nStartedRealtimePriority);
}

CStartThreadsRealtime::CStartThreadsRealtime() {
    sched_param own{};
    m_nOwnPolicy = sched_getscheduler(0);
    if (m_nOwnPolicy < 0 || sched_getparam(0, &own) != 0)
        return;
    m_nOwnPriority = own.sched_priority;
    // Only where a time-critical thread may still go ahead of them; from there, lowering the
    // priority is always allowed.
    if (!SetRealtime(GetCurrentThreadId(), 0))
        return;
    const sched_param started{.sched_priority = k_nStartedRealtimePriority};
    m_bApplied = sched_setscheduler(0, SCHED_RR, &started) == 0;
    if (!m_bApplied)
        static_cast<void>(sched_setscheduler(0, m_nOwnPolicy, &own));
}

CStartThreadsRealtime::~CStartThreadsRealtime() {
    const sched_param own{.sched_priority = m_nOwnPriority};
    if (m_bApplied)
        static_cast<void>(sched_setscheduler(0, m_nOwnPolicy, &own));
}

CStatus RequestExactTimers() {
    constexpr unsigned long k_ulSlackNanoseconds = 1;
    return prctl(PR_SET_TIMERSLACK, k_ulSlackNanoseconds) == 0 ? CStatus() : CError::Last();
}

} // namespace os
