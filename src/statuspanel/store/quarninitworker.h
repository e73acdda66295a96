#pragma once

#include <QObject>

#include <string>

/// Connects the store client's library, which takes its time, away from the GUI thread. Lives on
/// the status app's thread "QuarnInitWorker"; its slots touch only its own members and the
/// library's initialisation and shutdown.
class CQQuarnInitWorker : public QObject {
    Q_OBJECT

public:
    /// Seconds that the last attempt took.
    double GetLastDuration() const { return m_flLastDuration; }

public slots:
    /// One attempt; ignored while one is under way.
    void OnDoConnectToQuarn();
    void OnDoDisconnectFromQuarn();

signals:
    void SIG_QuarnConnectFinished(bool bSuccess);
    void SIG_QuarnDisconnectFinished();

private:
    bool m_bBusy = false;
    bool m_bLastResult = false;
    double m_flLastDuration = 0;
    double m_flStartSeconds = 0;
};

/// The store interfaces that the status app is built against, each ending with a zero.
const std::string& GetStatusPanelQuarnInterfaces();
