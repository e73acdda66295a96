#pragma once

#include <QObject>
#include <QTimer>

#include <cstdint>

/// A single-shot timer of the GUI thread, with the operations of QTimer that such a timer needs,
/// that reads the os layer's timer clock, so that its time passes at once when the running system's
/// clock is moved forward. For waits of seconds and more: after such a move it fires within a
/// second.
class CQClockTimer : public QObject {
    Q_OBJECT

public:
    explicit CQClockTimer(QObject* pParent = nullptr);

    void setInterval(int nMilliseconds) { m_nIntervalMilliseconds = nMilliseconds; }
    int interval() const { return m_nIntervalMilliseconds; }
    /// Starts anew, from now, when it runs already.
    void start();
    void stop();
    bool isActive() const { return m_bActive; }

signals:
    void timeout();

private:
    void OnCheck();
    void ArmForRemainingTime();

    QTimer m_check;
    int m_nIntervalMilliseconds = 0;
    int64_t m_nDueTicks = 0;
    bool m_bActive = false;
};
