#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>

/// Brings the web helper back when it has died. The status app's start-up started it, so that
/// start-up runs once more, which also starts the dashboard process when that is missing. A web
/// helper that dies again and again is started a limited number of times in each system's run. On
/// the GUI thread.
class CQSystemProcessKeeper final : public QObject {
    Q_OBJECT

public:
    /// Runs the status app's start-up once more; false when there is no connection to do it with.
    using Relaunch_t = std::function<bool()>;

    explicit CQSystemProcessKeeper(Relaunch_t relaunch);

    /// The status app connected to a system, which may be another one than before: its web
    /// helper gets its own restarts.
    void OnConnected();
    /// A client connected: a web helper that runs now is one to keep.
    void OnProcessConnected();
    /// A client left. The web helper is looked for once its process has ended, since a killed web
    /// helper may still hold its name for a moment after its connection closed.
    void OnProcessLeft(uint32_t unProcessId);

private:
    void CheckLeftProcesses();
    void RestartWebHelperIfLost();

    Relaunch_t m_relaunch;
    QTimer m_endPoll;
    using Clock = std::chrono::steady_clock;
    /// Until when each is waited for.
    std::map<uint32_t, Clock::time_point> m_leftProcesses;
    bool m_bWebHelperSeen = false;
    int m_nRestarts = 0;
};
