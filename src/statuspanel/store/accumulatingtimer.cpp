/*
 * Adds up the seconds between Start and Stop; a second Start in a row keeps the first start time,
 * and a Stop without a Start adds nothing.
 */
#include "statuspanel/store/accumulatingtimer.h"

#include "vrcore/timer.h"

namespace {

float Now() {
    return static_cast<float>(GetSecondsSinceStart());
}

} // namespace

void CAccumulatingTimer::Start() {
    if (m_bRunning)
        return;
    m_bRunning = true;
    m_flStartSeconds = Now();
}

void CAccumulatingTimer::Stop() {
    if (!m_bRunning)
        return;
    m_flAccumulatedSeconds += Now() - m_flStartSeconds;
    m_bRunning = false;
}

float CAccumulatingTimer::GetElapsedSeconds() const {
    return m_flAccumulatedSeconds + (m_bRunning ? Now() - m_flStartSeconds : 0.0f);
}
