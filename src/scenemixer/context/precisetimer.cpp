/*
 * Turns the wanted time into absolute ticks and loops until the tick counter reaches them; the
 * constructor settles once whether that loop sleeps or spins.
 */
#include "scenemixer/context/precisetimer.h"

#include "os/clock.h"
#include "vrcore/environment.h"
#include "vrcore/strings.h"
#include "vrcore/timer.h"

CPreciseTimer::CPreciseTimer() {
    const std::string sValue = GetEnvironmentVariableAsString("VR_COMPOSITOR_USE_PRECISE_TIMER");
    m_bEnabled = sValue.empty() || StringToInt32(sValue) != 0;
    if (!m_bEnabled)
        LogInfo("Precise timer is disabled, compositor will use additional cpu resources!\n");
}

void CPreciseTimer::WaitUntil(double flTime) const {
    const double flNow = GetSecondsSinceStart();
    // Written as a negation so that a NaN, which fails the comparison, is bounded too.
    if (!(flTime <= flNow + k_flLongestWaitSeconds)) {
        LogWithLevel(LogLevel_Error, "No vsync is %g s away: waiting %g s instead\n",
                     flTime - flNow, k_flLongestWaitSeconds);
        flTime = flNow + k_flLongestWaitSeconds;
    }
    const int64_t nTicks = SecondsToAbsoluteTicks(flTime);
    // The ticks are read again after a sleep, so one that ends early does not end the wait.
    while (GetTicks() < nTicks) {
        if (m_bEnabled)
            os::SleepUntilTicks(nTicks);
    }
}
