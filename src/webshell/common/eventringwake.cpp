#include "webshell/common/eventringwake.h"

#include <glib.h>

#include <utility>

CEventRingWake::CEventRingWake(std::function<void()> onWrite) : m_onWrite(std::move(onWrite)) {}

bool CEventRingWake::Arm(uint32_t unSeenMark) {
    if (!std::exchange(m_bStarted, true)) {
        m_bRingOpen = m_sleeper.Init();
        if (!m_bRingOpen)
            return false;
        std::thread([this] { Run(); }).detach();
    }
    if (!m_bRingOpen)
        return false;
    {
        const std::scoped_lock lock(m_mutex);
        m_bArmed = true;
        m_unSeenMark = unSeenMark;
    }
    m_armed.notify_one();
    return true;
}

void CEventRingWake::Disarm() {
    const std::scoped_lock lock(m_mutex);
    m_bArmed = false;
}

void CEventRingWake::Run() {
    for (;;) {
        uint32_t unSeenMark = 0;
        {
            std::unique_lock lock(m_mutex);
            m_armed.wait(lock, [this] { return m_bArmed; });
            unSeenMark = m_unSeenMark;
        }
        // No time limit: a disarming needs no look, since the write that ends this sleep finds
        // the arming gone or newer, and a newer one waits for a write after its own mark. Idle,
        // the thread never wakes.
        if (!m_sleeper.SleepUntilWrittenAfter(unSeenMark, os::k_forever))
            continue;
        {
            // Armed again meanwhile from a later look, that arming waits for a later write.
            const std::scoped_lock lock(m_mutex);
            if (!m_bArmed || m_unSeenMark != unSeenMark)
                continue;
            m_bArmed = false;
        }
        g_idle_add_full(G_PRIORITY_DEFAULT, OnWritten, this, nullptr);
    }
}

int CEventRingWake::OnWritten(void* pThis) {
    static_cast<CEventRingWake*>(pThis)->m_onWrite();
    return G_SOURCE_REMOVE;
}
