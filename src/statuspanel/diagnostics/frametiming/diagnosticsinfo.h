#pragma once

#include <QFrame>

class CQFramerateIndicator;
class QLabel;

/// The frame-rate indicator with a colour legend as its tooltip, and under it a line that sums it
/// up (average frame time of the interval, the refresh rate, the bus load when it counts) with the
/// headset's network latency at the right. Its host calls UpdateFrameTiming; it has no timer.
class CQDiagnosticsInfo : public QFrame {
    Q_OBJECT

public:
    explicit CQDiagnosticsInfo(QWidget* pParent = nullptr);

    /// Repaints the indicator and rewrites the summary; nothing without a display frequency.
    void UpdateFrameTiming();

    QString GetSummaryText() const;

private:
    CQFramerateIndicator* m_pIndicator;
    QLabel* m_pSummaryLabel;
    QLabel* m_pLatencyLabel;
};

/// The summary's left part for an average a and an interval c, in milliseconds, and the bus load
/// in whole percent.
QString BuildFrameTimingSummary(float flAverageMs, float flIntervalMs, int nBusPercent);
