#pragma once

#include "statuspanel/diagnostics/frametiming/frameperfstats.h"

#include <QFrame>

#include <vector>

/// A scrolling bar graph of the newest frames, one pixel column per frame, coloured by what the
/// compositor did with it; three frame intervals fill its height. Each paint also measures the
/// average frame time of the last third of a second and the newest bus load.
class CQFramerateIndicator : public QFrame {
    Q_OBJECT

public:
    explicit CQFramerateIndicator(QWidget* pParent = nullptr);

    /// Milliseconds, as of the last paint that drew.
    float GetAverageFrameTimeMs() const { return m_flAverageFrameTimeMs; }
    /// 0 to 1, as of the last paint that drew.
    float GetBusLoad() const { return m_flBusLoad; }

protected:
    void paintEvent(QPaintEvent* pEvent) override;

private:
    float m_flAverageFrameTimeMs = 0;
    float m_flBusLoad = 0;
    /// One per pixel column; resized only when the width changes.
    std::vector<FramePerfSample_t> m_vecSamples;
};
