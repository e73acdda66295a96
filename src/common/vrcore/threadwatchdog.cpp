#include "vrcore/threadwatchdog.h"

#include "os/crashdump.h"
#include "os/process.h"
#include "os/slowdown.h"
#include "vrcore/assert.h"
#include "vrcore/crashreporting.h"
#include "vrcore/environment.h"
#include "vrcore/listenerlist.h"
#include "vrcore/nodestroy.h"
#include "vrcore/strings.h"
#include "vrcore/thread.h"
#include "vrcore/timer.h"

namespace {

constexpr uint32_t k_unPassIntervalMs = 2000;

/// After a longer gap between passes the machine slept or the process was stopped.
constexpr int64_t k_nLargestGapTicks = 2 * k_unPassIntervalMs * GetTicksPerSecond() / 1000;

constexpr float k_flSmallTimeoutSeconds = 0.1f;

constinit thread_local CThreadWatchdogRegistration* t_pRegistration = nullptr;
constinit std::atomic<const char*> g_pchProcessPhase = "startup";

void LogTimeout(const std::string& sLabel, float flSeconds, const char* pchConsequence) {
    LogInfo("Failed Watchdog timeout in thread %s after %f seconds%s\n", sLabel.c_str(), flSeconds,
            pchConsequence);
}

void WriteTimeoutDump(const std::string& sLabel, float flSeconds) {
    char rchComment[1024];
    if (SafeSnprintf(rchComment, sizeof(rchComment), sizeof(rchComment),
                     "AbortMessage({ Thread Watchdog Abort - %s /+/ %f second timeout })",
                     sLabel.c_str(), flSeconds) < 0)
        LogWithLevel(LogLevel_Error, "Minidump comment truncated");
    WriteMiniDump(rchComment, true);
}

} // namespace

/// Watches the registered threads of this program or library.
class CThreadWatchdog {
public:
    static CThreadWatchdog& Get() {
        static CNoDestroy<CThreadWatchdog> s_watchdog;
        return *s_watchdog;
    }

    void Add(CThreadWatchdogRegistration* pRegistration) { m_registrations.Add(pRegistration); }
    void Remove(CThreadWatchdogRegistration* pRegistration) {
        m_registrations.Remove(pRegistration);
    }

    void EnsureStarted();
    void Stop();

private:
    /// Ends the thread before its code is unloaded. A forked child has no such thread.
    struct StopAtExit_t {
        ~StopAtExit_t() {
            if (Get().m_unStartedInProcess == os::GetCurrentProcessId())
                Get().Stop();
        }
    };

    class CWatchThread final : public CThread {
        int Run() override { return Get().Watch(); }
    };

    int Watch();
    void Check();
    void Report(EThreadWatchdogMode eMode, const std::string& sLabel, float flSeconds) const;
    static std::string MakeLabel(const CThreadWatchdogRegistration& registration);

    CListenerList<CThreadWatchdogRegistration> m_registrations;
    std::mutex m_startStopMutex;
    std::optional<CWatchThread> m_thread;
    std::atomic<uint32_t> m_unStartedInProcess = 0;
    CThreadEvent m_stop{true};
    bool m_bForced = false; ///< Acts under a debugger too.
    int64_t m_nLastPassTicks = 0;
};

void CThreadWatchdog::EnsureStarted() {
    std::scoped_lock lock(m_startStopMutex);
    if (m_unStartedInProcess != 0 ||
        !GetEnvironmentVariableAsString("LUMETRA_DISABLE_THREAD_WATCHDOGS").empty())
        return;

    static StopAtExit_t s_stopAtExit;
    m_bForced = !GetEnvironmentVariableAsString("LUMETRA_ENABLE_THREAD_WATCHDOGS").empty();
    m_nLastPassTicks = GetTicks();
    IsCrashReportingDisabled(); // Settles the answer before a debugger comes to look at a hang.
    m_stop.Reset();
    m_thread.emplace().SetName("ThreadWatchdog");
    if (m_thread->Start())
        m_unStartedInProcess = os::GetCurrentProcessId();
}

void CThreadWatchdog::Stop() {
    std::scoped_lock lock(m_startStopMutex);
    m_stop.Set();
    if (m_thread)
        m_thread->Join();
    m_thread.reset();
    m_unStartedInProcess = 0;

    m_registrations.ForEach([](const CThreadWatchdogRegistration& registration) {
        const char* pchLocation = registration.m_pchLocation;
        LogInfo("Warning: Watchdog %s not properly cleaned up%s%s\n", registration.m_sName.c_str(),
                pchLocation ? ", last executing in " : "", EmptyIfNull(pchLocation));
    });
}

int CThreadWatchdog::Watch() {
    ThreadSetPriority(k_unCallingThread, k_nThreadPriorityIdle);
    do {
        Check();
    } while (!m_stop.Wait(k_unPassIntervalMs));
    return 0;
}

void CThreadWatchdog::Check() {
    const int64_t nNow = GetTicks();
    const bool bWasStopped = nNow - std::exchange(m_nLastPassTicks, nNow) > k_nLargestGapTicks;

    m_registrations.ForEach([&](CThreadWatchdogRegistration& registration) {
        if (bWasStopped)
            registration.Checkin();

        // The mode is read first, since a thread checks in before it switches its mode back on.
        const EThreadWatchdogMode eMode = registration.m_eMode;
        const int64_t nSilentTicks = nNow - registration.m_nLastCheckinTicks;
        if (eMode == ThreadWatchdogMode_Off || nSilentTicks <= registration.m_nTimeoutTicks)
            return;

        registration.m_eMode = ThreadWatchdogMode_Off;
        Report(eMode, MakeLabel(registration), static_cast<float>(TicksToSeconds(nSilentTicks)));
    });
}

std::string CThreadWatchdog::MakeLabel(const CThreadWatchdogRegistration& registration) {
    std::string sLabel = registration.m_sName;
    if (const char* pchPhase = g_pchProcessPhase; pchPhase && *pchPhase)
        sLabel.append(" ").append(pchPhase);
    if (const char* pchLocation = registration.m_pchLocation)
        sLabel.append(" in ").append(pchLocation);
    return sLabel;
}

void CThreadWatchdog::Report(EThreadWatchdogMode eMode, const std::string& sLabel,
                             float flSeconds) const {
    const bool bSpared = !m_bForced && IsDebuggerAttached();
    switch (eMode) {
    case ThreadWatchdogMode_AbortWithMinidump:
    case ThreadWatchdogMode_Abort:
        if (bSpared)
            return LogTimeout(sLabel, flSeconds, ". Skipping abort because we're in the debugger.");

        // The thread may hang while it holds the log's lock.
        os::SetLastWordsDeadline();
        if (eMode == ThreadWatchdogMode_AbortWithMinidump)
            WriteTimeoutDump(sLabel, flSeconds);
        LogTimeout(sLabel, flSeconds,
                   eMode == ThreadWatchdogMode_Abort ? ". Terminating." : ". Aborting.");
        os::Abort();
    case ThreadWatchdogMode_Assert:
        if (bSpared)
            return LogTimeout(sLabel, flSeconds,
                              ". Skipping assert because we're in the debugger.");
        return VR_ASSERT_FAILED("Thread watchdog timed out %s", sLabel.c_str());
    case ThreadWatchdogMode_Log:
        return LogTimeout(sLabel, flSeconds, "");
    case ThreadWatchdogMode_Off:
        return;
    }
}

CThreadWatchdogRegistration::CThreadWatchdogRegistration(std::string sName, float flTimeoutSeconds,
                                                         EThreadWatchdogMode eMode)
    : m_sName(std::move(sName)),
      m_nTimeoutTicks(SecondsToTicks(flTimeoutSeconds) * os::k_nBuildSlowdown), m_eMode(eMode),
      m_pOuter(std::exchange(t_pRegistration, this)) {
    VR_ASSERT_MSG(
        flTimeoutSeconds > k_flSmallTimeoutSeconds,
        "Thread watchdog with a small timout %f. Timeouts should usually be multiple seconds.",
        flTimeoutSeconds);
    EnsureThreadWatchdogStarted();
    Checkin();
    CThreadWatchdog::Get().Add(this);
}

CThreadWatchdogRegistration::~CThreadWatchdogRegistration() {
    CThreadWatchdog::Get().Remove(this);

    CThreadWatchdogRegistration** ppLink = &t_pRegistration;
    while (*ppLink && *ppLink != this)
        ppLink = &(*ppLink)->m_pOuter;
    if (*ppLink)
        *ppLink = m_pOuter;
}

void CThreadWatchdogRegistration::Checkin() {
    m_nLastCheckinTicks.store(GetTicks(), std::memory_order_relaxed);
}

void ThreadWatchdogCheckin() {
    if (t_pRegistration)
        t_pRegistration->Checkin();
}

void ThreadWatchdogSetLocation(const char* pchLocation) {
    if (t_pRegistration)
        t_pRegistration->m_pchLocation.store(pchLocation, std::memory_order_release);
}

const char* ThreadWatchdogGetLocation() {
    return t_pRegistration ? t_pRegistration->m_pchLocation.load() : nullptr;
}

void ThreadWatchdogSetMode(EThreadWatchdogMode eMode) {
    if (t_pRegistration)
        t_pRegistration->m_eMode = eMode;
}

EThreadWatchdogMode ThreadWatchdogGetMode() {
    return t_pRegistration ? t_pRegistration->m_eMode.load() : ThreadWatchdogMode_Off;
}

void ThreadWatchdogSleep(uint32_t unMilliseconds) {
    const CThreadWatchdogSuspension suspension;
    ThreadSleep(unMilliseconds);
}

void ThreadWatchdogSetProcessPhase(const char* pchPhase) {
    g_pchProcessPhase = pchPhase;
}

void EnsureThreadWatchdogStarted() {
    CThreadWatchdog::Get().EnsureStarted();
}

void StopThreadWatchdog() {
    CThreadWatchdog::Get().Stop();
}
