#pragma once

#include "os/event.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

/// The time-out of a wait that has none.
inline constexpr uint32_t k_unWaitForever = UINT32_MAX;

inline constexpr int32_t k_nThreadPriorityIdle = -15;
inline constexpr int32_t k_nThreadPriorityNormal = 0;
inline constexpr int32_t k_nThreadPriorityTimeCritical = 15;

/// The kernel's id of a thread.
using ThreadId_t = uint32_t;
inline constexpr ThreadId_t k_unCallingThread = 0;

/// An in-process lock that its holder may take again. Use it with std::scoped_lock.
using CThreadMutex = std::recursive_mutex;

/// An in-process event, not signalled at first. Unless it is manual-reset, a signal releases one
/// wait and is then gone.
class CThreadEvent {
public:
    explicit CThreadEvent(bool bManualReset = false)
        : m_event(bManualReset ? os::EReset::Manual : os::EReset::Auto) {}

    void Set() { m_event.Set(); }
    void Reset() { m_event.Reset(); }

    /// True when the event was signalled in time.
    bool Wait(uint32_t unTimeoutMs = k_unWaitForever) {
        return m_event.Wait(os::TimeoutFromMilliseconds(unTimeoutMs));
    }
    bool Check() { return Wait(0); }

private:
    os::CEvent m_event;
};

/// The base of every long-lived thread. A subclass supplies Run, and in its own destructor makes
/// Run return and calls Join, before its members are gone.
class CThread {
public:
    static constexpr size_t k_unMaxNameLength = 31;

    CThread() = default;
    virtual ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    /// Starts the thread and waits for its Init. False when a thread is still running, none could
    /// be made, Init refused, or the thread was terminated before this returned. A stack size of 0
    /// is the default size.
    bool Start(uint32_t unStackSize = 0);

    /// True when there is no thread or it ended in time. False at once on the thread itself.
    bool Join(uint32_t unTimeoutMs = k_unWaitForever);

    /// True during Init and Run.
    virtual bool IsAlive() const;

    /// True until the thread has ended, so during OnExit too.
    bool IsActive() const;

    /// The last resort for a thread that hangs in a system call: unwinds it from there.
    /// False when it is not in one that can be cancelled.
    bool Terminate(int32_t nExitCode = 0);

    /// What Run returned.
    int32_t GetExitCode() const;

    /// Made up when none was set.
    std::string GetName();

    /// Names the thread, whether it runs already or not.
    void SetName(std::string_view svName);

    /// Sets the thread's priority, or the caller's while there is no thread.
    bool SetPriority(int32_t nPriority);

    static void Sleep(uint32_t unMilliseconds);

protected:
    /// Runs on the new thread while Start waits. False ends the thread without Run.
    virtual bool Init() { return true; }
    virtual int Run() = 0;
    virtual void OnExit() {}

private:
    struct Life_t;

    void ThreadProc(Life_t& life);
    std::shared_ptr<Life_t> GetLife() const;

    mutable std::mutex m_threadStateMutex;
    std::shared_ptr<Life_t> m_pLife; ///< Of the newest thread, which shares it.
    std::string m_sThreadName;
};

/// False for a priority outside idle to time-critical. One that the system does not grant this user
/// is logged and is no failure.
bool ThreadSetPriority(ThreadId_t unThread, int32_t nPriority);

/// Both name the calling thread for debuggers, profilers and process lists. Null does nothing.
void SetCurrentThreadDescription(const char* pchName);
void SetThreadNameForDebugger(const char* pchName);

void ThreadSleep(uint32_t unMilliseconds);
ThreadId_t ThreadGetCurrentId();
