#pragma once

#include "tandril/frametiming.h"
#include "tandril/propertyids.h"
#include "tandril/tracking.h"

#include <QColor>
#include <QDialog>
#include <QTimer>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace vr {
class ISceneMixer;
}

class CQVROverlayBridge;
class QCheckBox;
class QCPBars;
class QCPGraph;
class QCustomPlot;
class QLabel;
class QSlider;

/// A desktop window with three live plots of the compositor's frames: how the GPU's time and the
/// CPU's time of each frame were spent, and any of the raw values. It fetches the newest records
/// every 25 ms while it shows and is not paused; it can also show itself in the headset, on the
/// right-hand controller. Once the server receives another machine's frame timings, a Remote box
/// appears that plots those in place of this machine's.
class CQVRFrameTimingWindow : public QDialog {
    Q_OBJECT

public:
    static constexpr int k_nGatherIntervalMs = 25;
    static constexpr int k_nKeptFrames = 2000;
    static constexpr uint32_t k_unNoFrame = 0xFFFFFFFF;

    explicit CQVRFrameTimingWindow(QWidget* pParent = nullptr);
    ~CQVRFrameTimingWindow() override;

    /// Adds one frame to every series, dropping those older than the kept frames.
    void AddFrame(const vr::FrameTiming_t& frame);

    QCustomPlot* GetGpuPlot() const { return m_pGpuPlot; }
    QCustomPlot* GetCpuPlot() const { return m_pCpuPlot; }
    uint32_t GetLastFrameIndex() const { return m_unLastFrameIndex; }
    /// Whether the plots show bars, as they do while each frame has room for one.
    bool IsShowingBars() const;
    /// Shown once the system has carried another machine's frame timings.
    QCheckBox* GetRemoteCheckBox() const { return m_pRemote; }

private slots:
    void OnGatherFrameTimingTimerTimeout();
    void OnCheckBoxValueChanged();
    void OnButtonAllClicked();
    void OnButtonNoneClicked();
    void OnSliderValueChanged(int nValue);
    void OnPropertyChanged(vr::TrackedDeviceIndex_t nDeviceIndex,
                           vr::ETrackedDeviceProperty eDeviceProperty);

protected:
    void moveEvent(QMoveEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;
    void closeEvent(QCloseEvent* pEvent) override;
    void showEvent(QShowEvent* pEvent) override;

private:
    /// A quantity of a frame, in the plot's milliseconds; frame interval in seconds.
    using FrameValue_t = double (*)(const vr::FrameTiming_t& frame, double flInterval);

    /// How a curve is drawn and what it shows.
    struct SeriesSpec_t {
        bool bArea;
        FrameValue_t pfnValue;
        QColor colour;
        bool bAsyncOnly;
    };

    /// One curve: a filled area with bars of the same colour for few frames, or a line.
    struct Series_t {
        QCPGraph* pGraph = nullptr;
        QCPBars* pBars = nullptr; ///< Areas only.
        FrameValue_t pfnValue = nullptr;
        bool bAsyncOnly = false;
    };

    QWidget* BuildGpuPlot();
    QWidget* BuildCpuPlot();
    QWidget* BuildRawPlot();
    QWidget* BuildControlBar();
    void AddSeries(QCustomPlot* pPlot, std::vector<Series_t>& series, const SeriesSpec_t& spec);
    /// Fills the fetch buffer, oldest first, from the source that the Remote box selects, and
    /// returns how many records it holds; shows the box once there is a remote source.
    uint32_t FetchFrames(vr::ISceneMixer& compositor);
    void ClearSeries();
    /// Scrolls the shown plots to the last frame and draws them, and the overlay with them.
    void Rescale();
    void ReadFrameIntervalFromDevice();
    void ShowInHeadset();
    void AttachOverlayToController();
    void StoreGeometry() const;

    QCustomPlot* m_pGpuPlot = nullptr;
    QCustomPlot* m_pCpuPlot = nullptr;
    QCustomPlot* m_pRawPlot = nullptr;
    QWidget* m_pGpuContainer = nullptr;
    QWidget* m_pCpuContainer = nullptr;
    QWidget* m_pRawContainer = nullptr;
    std::vector<Series_t> m_gpuSeries;
    std::vector<Series_t> m_cpuSeries;
    std::vector<QCPGraph*> m_rawSeries;
    std::vector<QCheckBox*> m_rawCheckBoxes;
    std::vector<bool> m_rawChecked;
    QCheckBox* m_pPause = nullptr;
    QCheckBox* m_pRaw = nullptr;
    QCheckBox* m_pShowInHeadset = nullptr;
    QCheckBox* m_pRemote = nullptr;
    QSlider* m_pSlider = nullptr;
    QLabel* m_pSliderLabel = nullptr;
    int m_nVisibleFrames = 900;
    bool m_bGathering = true;
    double m_flFrameInterval = 0;
    uint32_t m_unLastFrameIndex = k_unNoFrame;
    QCustomPlot* m_pCurrentPlot = nullptr;
    QCustomPlot* m_pSecondPlot = nullptr;
    std::unique_ptr<CQVROverlayBridge> m_pOverlayBridge;
    QTimer m_gatherTimer;
    std::array<vr::FrameTiming_t, 128> m_fetched{};
};
