/*
 * Runs an object's Init, Run and OnExit on a native thread and lets others wait for it, name it,
 * rank it or cancel it. Each Start makes a new shared life, which holds the native handle, the
 * events and the results; the thread and the object both own it. The methods take a copy of that
 * pointer under the state mutex and then wait without the mutex, so a long wait blocks nobody
 * else. Start returns only when Init has answered, failed or timed out. The free functions below
 * act on thread ids and need no object.
 */
#include "vrcore/thread.h"

#include "os/thread.h"
#include "vrcore/log.h"
#include "vrcore/strings.h"

#include <atomic>

namespace {

constexpr uint32_t k_unInitTimeoutMs = 60'000;
constexpr uint32_t k_unTerminateTimeoutMs = 1000;

} // namespace

/// What a thread and its object share. Either may outlive the other.
struct CThread::Life_t {
    // The check of the end matters because the system may give the id of an ended thread to a new
    // one.
    bool IsCallingThread() { return unId == ThreadGetCurrentId() && !ended.Check(); }

    // For a thread that has ended or is about to, so this waits only for its last steps. The mutex
    // keeps several joiners from using the handle at once.
    void JoinEnded() {
        std::scoped_lock lock(nativeMutex);
        if (native)
            native->Join();
    }

    std::mutex nativeMutex;
    std::optional<os::CNativeThread> native;
    std::atomic<ThreadId_t> unId = k_unCallingThread; ///< Until the thread knows its own.

    CThreadEvent initAnswered{true};
    CThreadEvent ended{true};
    std::atomic<bool> bInitSucceeded = false;
    std::atomic<bool> bRunReturned = false;
    std::atomic<bool> bTerminated = false; ///< Its handle is closed.
    std::atomic<int32_t> nExitCode = 0;
    bool bDestroyedItsObject = false; ///< Of the thread alone.
};

CThread::~CThread() {
    // Join also fails when the thread destroys its own object. The flag lies in the shared life,
    // which the thread still owns, and tells ThreadProc not to call the object any more.
    if (!Join())
        m_pLife->bDestroyedItsObject = true;
}

bool CThread::Start(uint32_t unStackSize) {
    const auto pLife = std::make_shared<Life_t>();
    {
        std::scoped_lock lock(m_threadStateMutex);
        // One object runs one thread at a time. After the old one has ended, its handle is joined
        // before the new life takes its place.
        if (m_pLife && !m_pLife->ended.Check())
            return false;
        if (m_pLife)
            m_pLife->JoinEnded();
        {
            // Let go before the thread's state: whoever finds the new life there may take this
            // one at once.
            std::scoped_lock nativeLock(pLife->nativeMutex);
            auto native =
                os::CNativeThread::Start([this, pLife] { ThreadProc(*pLife); }, unStackSize);
            if (!native)
                return false;
            pLife->native.emplace(*std::move(native));
        }
        m_pLife = pLife;
    }

    // After a timeout the thread goes on, and the object keeps its life, so Join and Terminate
    // still reach it.
    if (!pLife->initAnswered.Wait(k_unInitTimeoutMs)) {
        LogInfo("Thread failed to initialize 1\n");
        return false;
    }
    if (!pLife->bInitSucceeded) {
        LogInfo("Thread failed to initialize 2\n");
        pLife->JoinEnded();
        return false;
    }
    // Terminate may have come between the answer and now.
    if (pLife->bTerminated || GetLife() != pLife) {
        LogInfo("Thread exited immediately\n");
        return false;
    }
    return true;
}

void CThread::ThreadProc(Life_t& life) {
    // Also runs when Terminate unwinds the thread.
    const auto announceEnd = [](Life_t* pLife) {
        // Wakes Start at once when Init fails or is cancelled; otherwise it would wait out the
        // full minute. After a successful Init the event is already set.
        pLife->initAnswered.Set();
        pLife->ended.Set();
    };
    const std::unique_ptr<Life_t, decltype(announceEnd)> pEndGuard(&life);

    {
        // Start holds this mutex until it has stored the new life, so Init and Run cannot begin
        // while the object still shows the old one.
        std::scoped_lock lock(m_threadStateMutex);
        life.unId = ThreadGetCurrentId();
        if (!m_sThreadName.empty())
            os::SetThreadName(life.unId, m_sThreadName);
    }
    if (!Init())
        return;
    // Set before the event, because Start reads it as soon as it wakes.
    life.bInitSucceeded = true;
    life.initAnswered.Set();

    life.nExitCode = Run();
    // From here IsAlive is false, while IsActive stays true until OnExit is done and the end is
    // announced.
    life.bRunReturned = true;
    if (!life.bDestroyedItsObject)
        OnExit();
}

std::shared_ptr<CThread::Life_t> CThread::GetLife() const {
    std::scoped_lock lock(m_threadStateMutex);
    return m_pLife;
}

bool CThread::Join(uint32_t unTimeoutMs) {
    const auto pLife = GetLife();
    if (!pLife)
        return true;
    // A thread that waited for its own end would never get there, so it is refused at once.
    if (pLife->IsCallingThread() || !pLife->ended.Wait(unTimeoutMs))
        return false;
    pLife->JoinEnded();
    return true;
}

bool CThread::IsAlive() const {
    const auto pLife = GetLife();
    return pLife && !pLife->bRunReturned && !pLife->ended.Check();
}

bool CThread::IsActive() const {
    const auto pLife = GetLife();
    return pLife && !pLife->ended.Check();
}

bool CThread::Terminate(int32_t nExitCode) {
    // GetName locks the state mutex itself, so it must not be called with that mutex held.
    LogInfo("WARNING! CThread::Terminate: %s\n", GetName().c_str());
    const auto pLife = GetLife();
    if (!pLife || pLife->IsCallingThread())
        return false;

    {
        std::scoped_lock lock(pLife->nativeMutex);
        // The handle is there: Start fills it before it stores the life where GetLife can find it.
        pLife->native->Cancel();
    }
    if (!Join(k_unTerminateTimeoutMs))
        return false;
    // Written after the thread has ended, so the result of Run cannot overwrite it.
    pLife->nExitCode = nExitCode;
    pLife->bTerminated = true;
    return true;
}

int32_t CThread::GetExitCode() const {
    const auto pLife = GetLife();
    return pLife ? pLife->nExitCode.load() : 0;
}

std::string CThread::GetName() {
    std::scoped_lock lock(m_threadStateMutex);
    if (m_sThreadName.empty()) {
        // Made on first use and then kept: a name asked for before the first Start goes on showing
        // the id 0.
        m_sThreadName = FormatString("Thread(%p/0x%x)", static_cast<void*>(this),
                                     m_pLife ? m_pLife->unId.load() : 0)
                            .substr(0, k_unMaxNameLength);
    }
    return m_sThreadName;
}

void CThread::SetName(std::string_view svName) {
    std::scoped_lock lock(m_threadStateMutex);
    m_sThreadName = svName.substr(0, k_unMaxNameLength);
    // Without a running thread the name is just stored, and ThreadProc applies it at the next
    // start.
    if (m_pLife && m_pLife->unId != k_unCallingThread && !m_pLife->ended.Check())
        os::SetThreadName(m_pLife->unId, m_sThreadName);
}

bool CThread::SetPriority(int32_t nPriority) {
    const auto pLife = GetLife();
    // Before the first Start there is no thread to rank, so the call applies to the calling one.
    if (!pLife)
        return ThreadSetPriority(k_unCallingThread, nPriority);

    // The id of a thread that has ended may be another's by now.
    return !pLife->ended.Check() && ThreadSetPriority(pLife->unId, nPriority);
}

void CThread::Sleep(uint32_t unMilliseconds) {
    ThreadSleep(unMilliseconds);
}

namespace {

/// What the first of the process's time-critical threads got, said once: the rest get the same.
void LogRealtimeOnce(const os::CStatus& realtime) {
    static std::atomic<bool> s_bLogged = false;
    // exchange sets the flag and returns its old value in one step, so of several threads arriving
    // together just one logs.
    if (s_bLogged.exchange(true))
        return;
    if (realtime) {
        LogInfo("This process's time-critical threads run ahead of ordinary ones (real-time round "
                "robin)\n");
        return;
    }
    const std::string sReason =
        os::WasRealtimeWithdrawn() ? "one of them ran too long without waiting"
        : realtime.Error().IsAccessDenied()
            ? "the kernel refused it: the process has neither CAP_SYS_NICE nor an rtprio limit "
              "(ulimit -r)"
            : realtime.Error().Text();
    LogInfo("This process's time-critical threads stay ordinary ones: %s\n", sReason.c_str());
}

} // namespace

bool ThreadSetPriority(ThreadId_t unThread, int32_t nPriority) {
    if (unThread == k_unCallingThread)
        unThread = ThreadGetCurrentId();

    const bool bValid =
        nPriority >= k_nThreadPriorityIdle && nPriority <= k_nThreadPriorityTimeCritical;
    // A time-critical thread runs ahead of every ordinary thread, as the name promises; a
    // niceness would rank it only within its own session.
    if (bValid && nPriority == k_nThreadPriorityTimeCritical) {
        const os::CStatus realtime = os::SetThreadRealtime(unThread);
        LogRealtimeOnce(realtime);
        if (realtime) {
            LogInfo("Set thread %u priority to: %d\n", unThread, nPriority);
            return true;
        }
    }
    // Niceness counts the other way, lower being favoured, so priority 1 becomes niceness -1. A
    // time-critical request also comes here when real-time scheduling was refused, and then gets
    // the niceness instead.
    const os::CStatus status =
        bValid ? os::SetThreadNiceness(unThread, -nPriority) : os::CError(EINVAL);
    if (status) {
        LogInfo("Set thread %u priority to: %d\n", unThread, nPriority);
    } else if (status.Error().IsAccessDenied()) {
        // A raise that the user's rights do not allow still returns true; other failures return
        // false.
        LogInfo("Thread %u keeps its priority: this user may not raise it to %d\n", unThread,
                nPriority);
    } else {
        LogWithLevel(LogLevel_Error, "Failed to set thread %u priority: invalid priority %d\n",
                     unThread, nPriority);
        return false;
    }
    return true;
}

void SetCurrentThreadDescription(const char* pchName) {
    if (pchName)
        os::SetThreadName(ThreadGetCurrentId(), pchName);
}

void SetThreadNameForDebugger(const char* pchName) {
    SetCurrentThreadDescription(pchName);
}

void ThreadSleep(uint32_t unMilliseconds) {
    os::SleepFor(std::chrono::milliseconds(unMilliseconds));
}

ThreadId_t ThreadGetCurrentId() {
    return os::GetCurrentThreadId();
}
