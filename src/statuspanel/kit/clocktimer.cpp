/*
 * Measures a wait against the os layer's clock by sleeping in short naps and comparing the due
 * time after each. A wait of 2500 ms takes naps of about 1000, 1000 and 500 ms.
 */
#include "statuspanel/kit/clocktimer.h"

#include "os/timerclock.h"

#include <algorithm>
#include <chrono>

namespace {
/// How long the timer sleeps at most before it looks at the clock again.
constexpr int64_t k_nLongestNapMilliseconds = 1000;
} // namespace

CQClockTimer::CQClockTimer(QObject* pParent) : QObject(pParent) {
    m_check.setSingleShot(true);
    m_check.setTimerType(Qt::CoarseTimer);
    connect(&m_check, &QTimer::timeout, this, &CQClockTimer::OnCheck);
}

void CQClockTimer::start() {
    // A negative interval counts as 0 and fires on the next pass of the event loop.
    m_nDueTicks = os::GetTimerClockTicks() +
                  std::chrono::duration_cast<os::Duration>(
                      std::chrono::milliseconds(std::max(m_nIntervalMilliseconds, 0)))
                      .count();
    m_bActive = true;
    ArmForRemainingTime();
}

void CQClockTimer::stop() {
    m_bActive = false;
    m_check.stop();
}

void CQClockTimer::ArmForRemainingTime() {
    const int64_t nRemainingTicks = m_nDueTicks - os::GetTimerClockTicks();
    // Rounded up, since a remainder of 0.4 ms cut to 0 would wake the timer again and again before
    // it is due.
    const int64_t nRemainingMilliseconds =
        std::chrono::ceil<std::chrono::milliseconds>(os::Duration(nRemainingTicks)).count();
    m_check.start(static_cast<int>(
        std::clamp<int64_t>(nRemainingMilliseconds, 0, k_nLongestNapMilliseconds)));
}

void CQClockTimer::OnCheck() {
    if (!m_bActive)
        return;
    if (os::GetTimerClockTicks() < m_nDueTicks) {
        ArmForRemainingTime();
        return;
    }
    // Cleared before the signal, so that a slot may call start() again without its new run being
    // ended here.
    m_bActive = false;
    emit timeout();
}
