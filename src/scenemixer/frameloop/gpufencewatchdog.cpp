/*
 * Waits on its own thread for composed frames and, when none arrives in time, signals the expected
 * value unless that was already done.
 */
#include "scenemixer/frameloop/gpufencewatchdog.h"

#include "vrcore/log.h"

#include <cinttypes>

CGpuFenceWatchdog::~CGpuFenceWatchdog() {
    // Set before the wake, so that the woken thread sees it and Join can return.
    m_bQuit = true;
    m_wake.Set();
    Join();
}

int CGpuFenceWatchdog::Run() {
    SetName("GpuFenceWatchdog");
    uint64_t ulSignalled = 0;
    while (!m_bQuit) {
        if (m_wake.Wait(m_unTimeoutMs))
            continue;
        const uint64_t ulExpected = m_ulExpected;
        if (ulExpected == ulSignalled)
            continue;

        LogWithLevel(LogLevel_Warning,
                     "====> Detected GPU deadlock.. breaking cycle: %" PRIu64 "\n", ulExpected);
        const bool bSignalled = m_signal(ulExpected);
        LogWithLevel(LogLevel_Warning, "      [SIGNAL %s]\n", bSignalled ? "SUCCEEDED" : "FAILED");
        // A failed signal is not recorded, so the next timeout tries again.
        if (bSignalled)
            ulSignalled = ulExpected;
    }
    return 0;
}
