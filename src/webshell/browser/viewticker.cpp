#include "webshell/browser/viewticker.h"

#include <glib.h>

CViewTicker& CViewTicker::Get() {
    static CViewTicker* s_pTicker = new CViewTicker;
    return *s_pTicker;
}

CViewTicker::CViewTicker() : m_ringWake([this] { OnRingWritten(); }) {}

void CViewTicker::Add(const void* pOwner, Task_t task) {
    m_tasks.insert_or_assign(pOwner, std::move(task));
    Wake();
}

void CViewTicker::Remove(const void* pOwner) {
    m_tasks.erase(pOwner);
}

void CViewTicker::Wake() {
    m_unQuietPeriods = 0;
    m_ringWake.Disarm();
    if (!m_unSource && !m_tasks.empty())
        m_unSource = g_timeout_add(k_unPeriodMs, OnTimer, this);
}

void CViewTicker::OnRingWritten() {
    if (m_unSource)
        return;
    // Most writes are other processes' events: the tasks look at once, for the input's sake, and
    // the timer sleeps again after that one look unless it found work. A look never comes sooner
    // after the last one than a period.
    m_unQuietPeriods = k_unQuietPeriodsBeforeSleep - 1;
    const bool bPeriodPassed =
        g_get_monotonic_time() - m_nLastTickMicroseconds >= gint64{k_unPeriodMs} * 1000;
    if (!bPeriodPassed || Tick())
        m_unSource = g_timeout_add(k_unPeriodMs, OnTimer, this);
}

int CViewTicker::OnTimer(void* pThis) {
    auto& self = *static_cast<CViewTicker*>(pThis);
    if (self.Tick())
        return G_SOURCE_CONTINUE;
    self.m_unSource = 0;
    return G_SOURCE_REMOVE;
}

bool CViewTicker::Tick() {
    m_nLastTickMicroseconds = g_get_monotonic_time();
    // Before the tasks look, so that an event written while they do still wakes a sleeping timer.
    const uint32_t unSeenMark = m_ringWake.GetWriteMark();
    const bool bBusy = RunTasks();
    m_unQuietPeriods = bBusy ? 0 : m_unQuietPeriods + 1;
    return !m_tasks.empty() &&
           (m_unQuietPeriods < k_unQuietPeriodsBeforeSleep || !m_ringWake.Arm(unSeenMark));
}

bool CViewTicker::RunTasks() {
    // A task may add or remove others, itself too, while it runs.
    m_running.clear();
    for (const auto& [pOwner, task] : m_tasks)
        m_running.push_back(pOwner);
    bool bBusy = false;
    for (const void* pOwner : m_running) {
        const auto it = m_tasks.find(pOwner);
        if (it == m_tasks.end())
            continue;
        const Task_t task = it->second;
        const ETick eTick = task();
        bBusy |= eTick == ETick::Busy;
        if (eTick == ETick::Done)
            m_tasks.erase(pOwner);
    }
    return bBusy;
}
