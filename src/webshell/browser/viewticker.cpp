#include "webshell/browser/viewticker.h"

#include <glib.h>

CViewTicker& CViewTicker::Get() {
    static CViewTicker* s_pTicker = new CViewTicker;
    return *s_pTicker;
}

void CViewTicker::Add(const void* pOwner, Task_t task) {
    m_tasks.insert_or_assign(pOwner, std::move(task));
    if (!m_unSource)
        m_unSource = g_timeout_add(k_unPeriodMs, OnTimer, this);
}

void CViewTicker::Remove(const void* pOwner) {
    m_tasks.erase(pOwner);
}

int CViewTicker::OnTimer(void* pThis) {
    auto& self = *static_cast<CViewTicker*>(pThis);
    self.RunTasks();
    if (!self.m_tasks.empty())
        return G_SOURCE_CONTINUE;
    self.m_unSource = 0;
    return G_SOURCE_REMOVE;
}

void CViewTicker::RunTasks() {
    // A task may add or remove others, itself too, while it runs.
    m_running.clear();
    for (const auto& [pOwner, task] : m_tasks)
        m_running.push_back(pOwner);
    for (const void* pOwner : m_running) {
        const auto it = m_tasks.find(pOwner);
        if (it == m_tasks.end())
            continue;
        const Task_t task = it->second;
        if (!task())
            m_tasks.erase(pOwner);
    }
}
