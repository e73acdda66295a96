#include "webshell/common/eventringwake.h"

#include <glib.h>

#include <chrono>
#include <utility>

using namespace std::chrono_literals;

namespace {

// The sleeper looks at its arming again after this long, whatever the ring does.
constexpr auto k_sleepLimit = 1s;

} // namespace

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
        if (!m_sleeper.SleepUntilWrittenAfter(unSeenMark, k_sleepLimit))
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
