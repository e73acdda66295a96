#include "statuspanel/runtime/systemprocesskeeper.h"

#include "vrcore/log.h"
#include "vrcore/process.h"
#include "vrcore/singleinstancelock.h"

#include <chrono>

namespace {

constexpr auto k_endPollInterval = std::chrono::milliseconds(100);
/// A client may live on after it disconnected; one that does is passed over after this.
constexpr auto k_endPatience = std::chrono::seconds(3);
constexpr int k_nMostRestarts = 10;

bool IsWebHelperRunning() {
    return CSingleInstanceLock::IsHeld(k_pchWebHelperInstanceName);
}

} // namespace

CQSystemProcessKeeper::CQSystemProcessKeeper(Relaunch_t relaunch)
    : m_relaunch(std::move(relaunch)) {
    m_endPoll.setInterval(k_endPollInterval);
    connect(&m_endPoll, &QTimer::timeout, this, &CQSystemProcessKeeper::CheckLeftProcesses);
}

void CQSystemProcessKeeper::OnConnected() {
    m_nRestarts = 0;
    OnProcessConnected();
}

void CQSystemProcessKeeper::OnProcessConnected() {
    if (IsWebHelperRunning())
        m_bWebHelperSeen = true;
}

void CQSystemProcessKeeper::OnProcessLeft(uint32_t unProcessId) {
    // Looked at from the event loop in every case: a quit of the whole system ends the loop first.
    m_leftProcesses.try_emplace(unProcessId, Clock::now() + k_endPatience);
    m_endPoll.start();
}

void CQSystemProcessKeeper::CheckLeftProcesses() {
    const Clock::time_point now = Clock::now();
    std::erase_if(m_leftProcesses, [&](const auto& left) {
        return left.second <= now || !IsProcessRunning(left.first);
    });
    if (!m_leftProcesses.empty())
        return;
    m_endPoll.stop();
    RestartWebHelperIfLost();
}

void CQSystemProcessKeeper::RestartWebHelperIfLost() {
    // A system whose web helper was never started (a setting, or a test's own) is left so.
    if (IsWebHelperRunning()) {
        m_bWebHelperSeen = true;
        return;
    }
    if (!m_bWebHelperSeen)
        return;
    if (m_nRestarts == k_nMostRestarts) {
        LogWithLevel(LogLevel_Error, "The web helper has stopped too often to be started again\n");
        m_bWebHelperSeen = false;
        return;
    }
    // Seen again once the new one connects.
    m_bWebHelperSeen = false;
    if (!m_relaunch()) {
        m_bWebHelperSeen = true;
        return;
    }
    LogInfo("[System] The web helper had stopped: started it again, %d of %d times\n",
            ++m_nRestarts, k_nMostRestarts);
}
