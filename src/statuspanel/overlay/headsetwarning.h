#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include <memory>

class CQFrameRateGraph;
class CQVROverlayBridge;
class QFrame;
class QLabel;

/// The frame time and bus load summary, as rich text: the frame time coloured against the budget
/// and the bus part left out below 4 %.
QString BuildPerformanceSummary(float flFrameMs, float flBudgetMs, int nBusPercent);

/// The budget of one frame in milliseconds at that refresh rate; 90 Hz's when the rate is unknown.
float FrameBudgetMs(float flDisplayFrequencyHz);

/// A small performance graph with a one-line summary, shown in an overlay fixed below the
/// headset's view while "perfcheck"/"perfGraphInHMD" is on. The dialog itself is never shown: its
/// frame is what the overlay bridge renders. GUI thread only.
class CQStatusPanelHeadsetWarning : public QDialog {
public:
    static constexpr char k_pchOverlayKey[] = "kestrum.statuspanel.hmdwarning";
    /// How often the status app calls Update: each call hands the compositor a new picture.
    static constexpr int k_nRefreshIntervalMs = 110;

    CQStatusPanelHeadsetWarning();
    ~CQStatusPanelHeadsetWarning() override;

    /// Follows the setting, refreshes the graph and the summary; true while the overlay is on.
    bool Update();

    /// Creates and places the overlay once; true when a bridge exists afterwards.
    bool CreateOverlayBridge();

    const CQVROverlayBridge* GetBridge() const { return m_pBridge.get(); }
    int GetShowCount() const { return m_nShowCount; }
    QString GetSummaryText() const;

private:
    float ReadFrameBudgetMs() const;

    std::unique_ptr<CQVROverlayBridge> m_pBridge;
    bool m_bOn = false;
    int m_nShowCount = 0;
    QPointer<QFrame> m_pGraphFrame; ///< Parentless; once in the bridge's scene, the scene owns it.
    CQFrameRateGraph* m_pGraph = nullptr;
    QLabel* m_pSummary = nullptr;
};
