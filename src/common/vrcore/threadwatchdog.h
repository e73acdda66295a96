#pragma once

#include <atomic>
#include <cstdint>
#include <string>

/// What happens when a watched thread does not check in.
enum EThreadWatchdogMode : int32_t {
    ThreadWatchdogMode_AbortWithMinidump = 0,
    ThreadWatchdogMode_Abort = 1,
    ThreadWatchdogMode_Assert = 2,
    ThreadWatchdogMode_Log = 3,
    ThreadWatchdogMode_Off = 4, ///< Also the mode of a thread whose hang has been reported.
};

/// Has the watchdog watch the calling thread for as long as it lives. The watchdog looks every two
/// seconds, from a thread that the first registration starts. Destroy it on the thread that
/// made it.
class CThreadWatchdogRegistration {
public:
    CThreadWatchdogRegistration(std::string sName, float flTimeoutSeconds,
                                EThreadWatchdogMode eMode = ThreadWatchdogMode_AbortWithMinidump);
    ~CThreadWatchdogRegistration();
    CThreadWatchdogRegistration(const CThreadWatchdogRegistration&) = delete;
    CThreadWatchdogRegistration& operator=(const CThreadWatchdogRegistration&) = delete;

    /// A sign of life. Takes no lock.
    void Checkin();

private:
    friend class CThreadWatchdog;
    friend EThreadWatchdogMode ThreadWatchdogGetMode();
    friend void ThreadWatchdogSetMode(EThreadWatchdogMode);
    friend const char* ThreadWatchdogGetLocation();
    friend void ThreadWatchdogSetLocation(const char*);

    const std::string m_sName;
    const int64_t m_nTimeoutTicks;
    std::atomic<int64_t> m_nLastCheckinTicks;
    std::atomic<EThreadWatchdogMode> m_eMode;
    std::atomic<const char*> m_pchLocation = nullptr;
    CThreadWatchdogRegistration* m_pOuter; ///< The thread's registration before this one.
};

// These act on the calling thread's registration, and do nothing on a thread without one.

void ThreadWatchdogCheckin();

/// Where the thread is, for the report of a hang. The text is not copied.
void ThreadWatchdogSetLocation(const char* pchLocation);
const char* ThreadWatchdogGetLocation();

void ThreadWatchdogSetMode(EThreadWatchdogMode eMode);
EThreadWatchdogMode ThreadWatchdogGetMode();

/// Sleeps without being watched.
void ThreadWatchdogSleep(uint32_t unMilliseconds);

/// Sets the calling thread's location until the end of the scope.
class CThreadWatchdogLocation {
public:
    explicit CThreadWatchdogLocation(const char* pchLocation) {
        ThreadWatchdogSetLocation(pchLocation);
    }
    ~CThreadWatchdogLocation() { ThreadWatchdogSetLocation(m_pchPrevious); }
    CThreadWatchdogLocation(const CThreadWatchdogLocation&) = delete;
    CThreadWatchdogLocation& operator=(const CThreadWatchdogLocation&) = delete;

private:
    const char* m_pchPrevious = ThreadWatchdogGetLocation();
};

/// Leaves the calling thread unwatched until the end of the scope, for a call known to be slow.
class CThreadWatchdogSuspension {
public:
    CThreadWatchdogSuspension() { ThreadWatchdogSetMode(ThreadWatchdogMode_Off); }
    ~CThreadWatchdogSuspension() {
        ThreadWatchdogCheckin();
        ThreadWatchdogSetMode(m_ePrevious);
    }
    CThreadWatchdogSuspension(const CThreadWatchdogSuspension&) = delete;
    CThreadWatchdogSuspension& operator=(const CThreadWatchdogSuspension&) = delete;

private:
    EThreadWatchdogMode m_ePrevious = ThreadWatchdogGetMode();
};

/// What the process is doing, for the report of a hang; "startup" at first. The text is not copied.
void ThreadWatchdogSetProcessPhase(const char* pchPhase);

/// Starts the watchdog's thread, unless it runs or LUMETRA_DISABLE_THREAD_WATCHDOGS is set.
void EnsureThreadWatchdogStarted();

/// Ends the watchdog's thread and warns of registrations that are left. Also runs when the program
/// exits or the library is unloaded.
void StopThreadWatchdog();
