#pragma once

#include <QFrame>

#include <deque>

/// The frame-rate graph: the compositor's recent frame times as bars against the frame budget,
/// with their average and how busy the GPU's bus is. Each `Sample` reads the newest frames;
/// painting shows what the last one read.
class CQFrameRateGraph : public QFrame {
    Q_OBJECT

public:
    explicit CQFrameRateGraph(QWidget* pParent = nullptr);

    /// Reads the frames presented since the last call and the bus load. Without a compositor the
    /// graph keeps what it had.
    void Sample();

    void SetBudgetMs(float flBudgetMs) { m_flBudgetMs = flBudgetMs; }

    /// In milliseconds, over the frames shown; 0 before any.
    float GetAverageFrameTimeMs() const;
    /// From 0 to 1.
    float GetBusUtilization() const { return m_flBusUtilization; }

    /// For a picture without a running compositor.
    void AddFrameTime(float flFrameMs);

protected:
    void paintEvent(QPaintEvent* pEvent) override;

private:
    static constexpr size_t k_unFramesShown = 90;

    std::deque<float> m_frameTimesMs; ///< Oldest first.
    uint32_t m_unLastFrameIndex = 0;
    float m_flBudgetMs = 1000.f / 90.f;
    float m_flBusUtilization = 0;
};
