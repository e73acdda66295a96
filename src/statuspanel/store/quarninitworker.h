#pragma once

#include <QObject>

#include <atomic>
#include <mutex>
#include <string>

/// What the connect worker publishes of its attempts, as one copy for the GUI thread.
struct QuarnConnectAttempts_t {
    bool bBusy = false;
    /// Failed attempts since the last one that succeeded.
    int32_t nFailedAttempts = 0;
    /// Seconds since start, by GetSecondsSinceStart.
    double flLastStartSeconds = 0;
    double flLastDurationSeconds = 0;
};

/// Connects the store client's library, which takes its time, away from the GUI thread. Lives on
/// the status app's thread "QuarnInitWorker"; its slots touch only its own members and the
/// library's initialisation and shutdown.
class CQQuarnInitWorker : public QObject {
    Q_OBJECT

public:
    /// Seconds that the last attempt took.
    double GetLastDuration() const { return m_flLastDuration; }
    /// Safe from any thread: the fields are written on the worker's thread while it runs.
    QuarnConnectAttempts_t GetAttempts() const;
    /// The signed-in account's id in decimal; empty until a connection found one. Any thread.
    std::string GetAccountId() const;

public slots:
    /// One attempt; ignored while one is under way.
    void OnDoConnectToQuarn();
    void OnDoDisconnectFromQuarn();

signals:
    void SIG_QuarnConnectFinished(bool bSuccess);
    void SIG_QuarnDisconnectFinished();

private:
    std::atomic<bool> m_bBusy = false;
    bool m_bLastResult = false;
    std::atomic<int32_t> m_nFailedAttempts = 0;
    std::atomic<double> m_flLastDuration = 0;
    std::atomic<double> m_flStartSeconds = 0;
    mutable std::mutex m_accountMutex;
    std::string m_sAccountId; ///< Under m_accountMutex.
};

/// The store interfaces that the status app is built against, each ending with a zero.
const std::string& GetStatusPanelQuarnInterfaces();
