#include "statuspanel/diagnostics/frametiming/frametimingwindow.h"

#include "statuspanel/diagnostics/frametiming/frameperfstats.h"
#include "statuspanel/overlay/overlaybridge.h"
#include "statuspanel/system/frametimingcolumns.h"
#include "statuspanel/window/vrstatuscontroller.h"
#include "tandril/internal/scenemixersysteminternal.h"
#include "tandril/scenemixer.h"
#include "tandril/tandril_api.h"
#include "vrcore/version.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSlider>

#include <qcustomplot.h>

#include <algorithm>

using namespace vr;

namespace {

constexpr int k_nWidth = 1100;
constexpr int k_nHeight = 385;
constexpr int k_nMinimumVisibleFrames = 100;
constexpr int k_nMaximumVisibleFrames = 2000;
/// A bar needs this many pixels.
constexpr int k_nPixelsPerBar = 4;
constexpr double k_flDefaultFrameInterval = 1.0 / 90.0;
constexpr const char* k_pchOverlayKey = "kestrum.statuspanel.frametiming";
constexpr const char* k_pchVisibleKey = "frametiming/visible";
constexpr const char* k_pchGeometryKey = "frametiming/geometry";
constexpr const char* k_pchVisibleFramesKey = "frametiming/m_nNumVisibleSamples";
constexpr float k_flOverlayWidthMeters = 0.3f;

TANDRIL_ACCESSOR(ISceneMixerSystemInternal, SystemInternal)

bool IsAsync(const FrameTiming_t& frame) {
    return (frame.unReprojectionFlags & ReprojectionFlag_Async) != 0;
}

double FrameCost(const FrameTiming_t& frame, double flInterval) {
    const uint32_t unFrames = IsAsync(frame) ? frame.unNumDroppedFrames + 1
                                             : frame.unNumFramePresents + frame.unNumDroppedFrames;
    return unFrames * flInterval * 1000;
}

/// The CPU plot's stacking: A the application's part, B its late start, C the compositor's base.
struct CpuParts_t {
    double flA = 0, flB = 0, flC = 0;
};
CpuParts_t CpuParts(const FrameTiming_t& frame) {
    if (frame.flClientFrameIntervalMs <= 0)
        return {};
    CpuParts_t parts;
    parts.flA = frame.flNewFrameReadyMs - frame.flNewPosesReadyMs;
    if (IsAsync(frame)) {
        parts.flB = frame.flWaitGetPosesCalledMs - frame.flNewPosesReadyMs;
        parts.flC = parts.flA;
    } else {
        parts.flB = frame.flWaitGetPosesCalledMs + 3.0;
        parts.flC = frame.flCompositorRenderStartMs - frame.flNewPosesReadyMs;
    }
    return parts;
}

QLinearGradient VerticalGradient(int nFrom, int nTo, QColor top, QColor bottom) {
    QLinearGradient gradient(0, nFrom, 0, nTo);
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    return gradient;
}

struct PlotLook_t {
    double flMinimum, flMaximum;
    bool bSubTicks;
    QColor axisColour;
    QLinearGradient background;
    QLinearGradient axisBackground;
};

QCustomPlot* MakePlot(const PlotLook_t& look) {
    auto* pPlot = new QCustomPlot;
    pPlot->setNotAntialiasedElements(QCP::aeAll);
    pPlot->setPlottingHints(QCP::phFastPolylines | QCP::phCacheLabels);
    pPlot->yAxis2->setVisible(true);
    for (QCPAxis* pAxis : {pPlot->xAxis, pPlot->yAxis, pPlot->yAxis2}) {
        const QPen pen(look.axisColour, 1);
        pAxis->setBasePen(pen);
        pAxis->setTickPen(pen);
        pAxis->setSubTickPen(pen);
        pAxis->setTickLabelColor(look.axisColour);
        pAxis->setTickLength(6, 6);
        pAxis->setSubTickLength(3, 3);
        pAxis->grid()->setPen(QPen(QColor(140, 140, 140), 1, Qt::DotLine));
        pAxis->grid()->setSubGridVisible(true);
        pAxis->grid()->setSubGridPen(QPen(QColor(80, 80, 80), 1, Qt::DotLine));
        pAxis->grid()->setZeroLinePen(Qt::NoPen);
    }
    for (QCPAxis* pAxis : {pPlot->yAxis, pPlot->yAxis2}) {
        QSharedPointer<QCPAxisTickerFixed> pTicker(new QCPAxisTickerFixed);
        pTicker->setTickStep(1);
        pTicker->setScaleStrategy(QCPAxisTickerFixed::ssNone);
        pAxis->setTicker(pTicker);
        pAxis->setSubTicks(look.bSubTicks);
        pAxis->setRange(look.flMinimum, look.flMaximum);
    }
    QObject::connect(pPlot->yAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged),
                     pPlot->yAxis2, qOverload<const QCPRange&>(&QCPAxis::setRange));
    pPlot->setBackground(QBrush(look.background));
    pPlot->axisRect()->setBackground(QBrush(look.axisBackground));
    return pPlot;
}

QLabel* MakeLegendLabel(const QString& sText, const char* pchObjectName) {
    auto* pLabel = new QLabel(sText);
    pLabel->setObjectName(QString::fromLatin1(pchObjectName));
    return pLabel;
}

struct LegendEntry_t {
    const char* pchToken;
    const char* pchObjectName;
};

/// A plot beside its legend column, on a background of the container's colour.
QWidget* MakeContainer(QCustomPlot* pPlot, QWidget* pLegend, QColor background) {
    auto* pContainer = new QWidget;
    pContainer->setAutoFillBackground(true);
    QPalette palette = pContainer->palette();
    palette.setColor(QPalette::Window, background);
    pContainer->setPalette(palette);
    auto* pRow = new QHBoxLayout(pContainer);
    pRow->setContentsMargins(0, 0, 0, 0);
    pRow->addWidget(pPlot, 1);
    pRow->addWidget(pLegend);
    return pContainer;
}

QWidget* MakeLegend(const QString& sHeader, const char* pchHeaderName,
                    std::initializer_list<LegendEntry_t> entries) {
    auto* pLegend = new QWidget;
    auto* pColumn = new QVBoxLayout(pLegend);
    // Line under line, so that the GPU's nine entries fit beside a third of the window.
    pColumn->setSpacing(0);
    pColumn->setContentsMargins(6, 2, 6, 2);
    pColumn->addWidget(MakeLegendLabel(sHeader, pchHeaderName));
    pColumn->addStretch();
    for (const LegendEntry_t& entry : entries)
        pColumn->addWidget(
            MakeLegendLabel(QCoreApplication::translate("CQVRFrameTimingWindow", entry.pchToken),
                            entry.pchObjectName));
    pColumn->addWidget(new QLabel);
    return pLegend;
}

} // namespace

CQVRFrameTimingWindow::CQVRFrameTimingWindow(QWidget* pParent) : QDialog(pParent) {
    setWindowTitle(tr("FrameTiming_Title") + QStringLiteral(" - ") +
                   QString::fromStdString(GetRuntimeVersionString()));
    resize(k_nWidth, k_nHeight);
    setMinimumHeight(k_nHeight);
    QSettings settings;
    m_nVisibleFrames = settings.value(k_pchVisibleFramesKey, 900).toInt();

    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->setSpacing(0);
    m_pRawContainer = BuildRawPlot();
    m_pCpuContainer = BuildCpuPlot();
    m_pGpuContainer = BuildGpuPlot();
    pLayout->addWidget(m_pRawContainer, 1);
    pLayout->addWidget(m_pCpuContainer, 1);
    pLayout->addWidget(m_pGpuContainer, 1);
    pLayout->addWidget(BuildControlBar(), 0);
    m_pRawContainer->hide();

    settings.setValue(k_pchVisibleKey, true);
    restoreGeometry(settings.value(k_pchGeometryKey).toByteArray());

    m_gatherTimer.setInterval(k_nGatherIntervalMs);
    connect(&m_gatherTimer, &QTimer::timeout, this,
            &CQVRFrameTimingWindow::OnGatherFrameTimingTimerTimeout);
    m_gatherTimer.start();
    connect(CQVRStatusController::Instance(), &CQVRStatusController::SIG_VREvent_PropertyChanged,
            this, &CQVRFrameTimingWindow::OnPropertyChanged);
    m_pCurrentPlot = m_pGpuPlot;
    m_pSecondPlot = m_pCpuPlot;
    OnSliderValueChanged(m_nVisibleFrames);
}

CQVRFrameTimingWindow::~CQVRFrameTimingWindow() = default;

void CQVRFrameTimingWindow::AddSeries(QCustomPlot* pPlot, std::vector<Series_t>& series,
                                      const SeriesSpec_t& spec) {
    Series_t entry;
    entry.pfnValue = spec.pfnValue;
    entry.bAsyncOnly = spec.bAsyncOnly;
    entry.pGraph = pPlot->addGraph();
    if (spec.bArea) {
        entry.pGraph->setPen(Qt::NoPen);
        entry.pGraph->setBrush(spec.colour);
        entry.pGraph->setAntialiasedFill(false);
        entry.pBars = new QCPBars(pPlot->xAxis, pPlot->yAxis);
        entry.pBars->setPen(Qt::NoPen);
        entry.pBars->setBrush(spec.colour);
        entry.pBars->setWidth(1);
        entry.pBars->setVisible(false);
    } else {
        entry.pGraph->setPen(QPen(spec.colour));
    }
    series.push_back(entry);
}

QWidget* CQVRFrameTimingWindow::BuildGpuPlot() {
    m_pGpuPlot = MakePlot({0, 22, false, Qt::white,
                           VerticalGradient(0, 350, QColor(80, 80, 80), QColor(50, 50, 50)),
                           VerticalGradient(0, 350, QColor(80, 80, 80), QColor(30, 30, 30))});
    const SeriesSpec_t specs[] = {
        {true, &FrameCost, QColor(240, 255, 200, 200), false},
        {true, [](const FrameTiming_t& f, double) -> double { return f.flTotalRenderGpuMs; },
         QColor(130, 137, 110), false},
        {true,
         [](const FrameTiming_t& f, double) -> double {
             return f.flPreSubmitGpuMs + f.flPostSubmitGpuMs + f.flCompositorRenderGpuMs;
         },
         QColor(100, 160, 100), false},
        {true,
         [](const FrameTiming_t& f, double) -> double {
             return f.flPreSubmitGpuMs + f.flPostSubmitGpuMs;
         },
         QColor(122, 122, 193), false},
        {true, [](const FrameTiming_t& f, double) -> double { return f.flPreSubmitGpuMs; },
         QColor(100, 100, 160), false},
        {false,
         [](const FrameTiming_t& f, double flInterval) -> double {
             if (IsAsync(f))
                 return f.unNumFramePresents;
             return (f.unReprojectionFlags & ReprojectionFlag_CpuLate) ? flInterval * 900 : 0;
         },
         QColor(255, 255, 255), false},
        {false,
         [](const FrameTiming_t& f, double flInterval) -> double {
             if (IsAsync(f))
                 return f.unNumMisPresented - 0.1;
             return (f.unReprojectionFlags & ReprojectionFlag_GpuLate) ? flInterval * 950 : 0;
         },
         QColor(196, 29, 33), false},
        {false,
         [](const FrameTiming_t& f, double) -> double { return f.unVsyncsUntilFirstView + 0.2; },
         QColor(100, 160, 100), true},
        {false, [](const FrameTiming_t& f, double) -> double { return f.unVsyncsUntilReady + 0.1; },
         QColor(0, 255, 255), true},
        {false, [](const FrameTiming_t&, double flInterval) -> double { return flInterval * 1000; },
         QColor(180, 180, 180, 160), false},
    };
    for (const SeriesSpec_t& spec : specs)
        AddSeries(m_pGpuPlot, m_gpuSeries, spec);
    return MakeContainer(m_pGpuPlot,
                         MakeLegend(QStringLiteral("GPU"), "GPUHeaderLabel",
                                    {{"FrameTiming_Idle", "GPULabel0"},
                                     {"FrameTiming_Other", "GPULabel4"},
                                     {"FrameTiming_Compositor", "GPULabel1"},
                                     {"FrameTiming_PostSubmit", "GPULabel2"},
                                     {"FrameTiming_PreSubmit", "GPULabel3"},
                                     {"FrameTiming_ReadyForUse", "GPULabel7"},
                                     {"FrameTiming_FirstView", "GPULabel6"},
                                     {"FrameTiming_Presented", "CPULabel6"},
                                     {"FrameTiming_MisPresented", "GPULabel5"}}),
                         QColor(50, 50, 50));
}

QWidget* CQVRFrameTimingWindow::BuildCpuPlot() {
    m_pCpuPlot = MakePlot({0, 16, true, Qt::white,
                           VerticalGradient(0, 350, QColor(80, 80, 80), QColor(50, 50, 50)),
                           VerticalGradient(0, 350, QColor(80, 80, 80), QColor(30, 30, 30))});
    const SeriesSpec_t specs[] = {
        {true, &FrameCost, QColor(240, 255, 200, 200), false},
        {true,
         [](const FrameTiming_t& f, double) -> double {
             return CpuParts(f).flC + f.flCompositorRenderCpuMs;
         },
         QColor(100, 160, 100), false},
        {true, [](const FrameTiming_t& f, double) { return CpuParts(f).flC; },
         QColor(122, 122, 193), false},
        {true, [](const FrameTiming_t& f, double) { return CpuParts(f).flA; },
         QColor(100, 100, 160), false},
        {true, [](const FrameTiming_t& f, double) { return CpuParts(f).flB; }, QColor(196, 29, 33),
         false},
        {false,
         [](const FrameTiming_t& f, double) -> double {
             return ((f.unReprojectionFlags & ReprojectionFlag_PredictedFramesMask) >>
                     k_unPredictedFramesShift) +
                    0.1;
         },
         QColor(255, 255, 0), true},
        {false,
         [](const FrameTiming_t& f, double) -> double {
             return (f.unReprojectionFlags & ReprojectionFlag_ThrottledFramesMask) >>
                    k_unThrottledFramesShift;
         },
         QColor(0, 255, 255), true},
    };
    for (const SeriesSpec_t& spec : specs)
        AddSeries(m_pCpuPlot, m_cpuSeries, spec);
    return MakeContainer(m_pCpuPlot,
                         MakeLegend(QStringLiteral("CPU"), "CPUHeaderLabel",
                                    {{"FrameTiming_Idle", "CPULabel1"},
                                     {"FrameTiming_Compositor", "CPULabel2"},
                                     {"FrameTiming_PostSubmit", "CPULabel3"},
                                     {"FrameTiming_PreSubmit", "CPULabel4"},
                                     {"FrameTiming_Predicted", "CPULabel7"},
                                     {"FrameTiming_Throttled", "CPULabel8"},
                                     {"FrameTiming_LateStart", "CPULabel5"}}),
                         QColor(50, 50, 50));
}

QWidget* CQVRFrameTimingWindow::BuildRawPlot() {
    m_pRawPlot =
        MakePlot({-22, 22, false, Qt::black,
                  VerticalGradient(0, 350, QColor(200, 200, 200), QColor(255, 255, 255)),
                  VerticalGradient(400, 600, QColor(255, 255, 255), QColor(120, 120, 120))});
    auto* pLegend = new QWidget;
    auto* pColumn = new QVBoxLayout(pLegend);
    pColumn->addWidget(MakeLegendLabel(tr("FrameTiming_Raw"), "DetailsHeaderLabel"));
    pColumn->addStretch();
    auto* pButtons = new QHBoxLayout;
    auto* pNone = new QPushButton(QStringLiteral("None"));
    auto* pAll = new QPushButton(QStringLiteral("All"));
    connect(pNone, &QPushButton::clicked, this, &CQVRFrameTimingWindow::OnButtonNoneClicked);
    connect(pAll, &QPushButton::clicked, this, &CQVRFrameTimingWindow::OnButtonAllClicked);
    pButtons->addWidget(pNone);
    pButtons->addWidget(pAll);
    pColumn->addLayout(pButtons);
    auto* pBoxes = new QWidget;
    pBoxes->setObjectName("RawCheckboxContainer");
    pBoxes->setMinimumSize(180, 280);
    auto* pBoxColumn = new QVBoxLayout(pBoxes);
    for (const FrameTimingColumn_t& column : GetFrameTimingColumns()) {
        const QColor colour(column.unRed, column.unGreen, column.unBlue);
        QCPGraph* pGraph = m_pRawPlot->addGraph();
        pGraph->setPen(QPen(colour));
        m_rawSeries.push_back(pGraph);
        auto* pBox = new QCheckBox(QString::fromLatin1(column.pchName));
        QPalette palette = pBox->palette();
        palette.setColor(QPalette::WindowText, colour);
        pBox->setPalette(palette);
        pBox->setChecked(true);
        connect(pBox, &QCheckBox::stateChanged, this,
                &CQVRFrameTimingWindow::OnCheckBoxValueChanged);
        pBoxColumn->addWidget(pBox);
        m_rawCheckBoxes.push_back(pBox);
        m_rawChecked.push_back(true);
    }
    pColumn->addWidget(pBoxes);
    return MakeContainer(m_pRawPlot, pLegend, QColor(255, 255, 255));
}

QWidget* CQVRFrameTimingWindow::BuildControlBar() {
    auto* pBar = new QWidget;
    pBar->setObjectName("FrameTimingControlBar");
    pBar->setAutoFillBackground(true);
    QPalette palette = pBar->palette();
    palette.setColor(QPalette::Window, QColor(200, 200, 200));
    pBar->setPalette(palette);
    auto* pRow = new QHBoxLayout(pBar);
    m_pPause = new QCheckBox(tr("FrameTiming_Pause"));
    m_pRaw = new QCheckBox(tr("FrameTiming_Raw"));
    m_pShowInHeadset = new QCheckBox(tr("FrameTiming_ShowInHeadset"));
    m_pSlider = new QSlider(Qt::Horizontal);
    m_pSlider->setRange(k_nMinimumVisibleFrames, k_nMaximumVisibleFrames);
    m_pSlider->setValue(m_nVisibleFrames);
    m_pSliderLabel = new QLabel;
    m_pRemote = new QCheckBox(tr("FrameTiming_Remote"));
    m_pRemote->setObjectName("FrameTimingRemote");
    m_pRemote->hide();
    for (QCheckBox* pBox : {m_pPause, m_pRaw, m_pShowInHeadset, m_pRemote}) {
        connect(pBox, &QCheckBox::stateChanged, this,
                &CQVRFrameTimingWindow::OnCheckBoxValueChanged);
    }
    connect(m_pSlider, &QSlider::valueChanged, this, &CQVRFrameTimingWindow::OnSliderValueChanged);
    pRow->addWidget(m_pPause);
    pRow->addWidget(m_pRaw);
    pRow->addWidget(m_pShowInHeadset);
    pRow->addWidget(m_pSlider);
    pRow->addWidget(m_pSliderLabel);
    pRow->addWidget(m_pRemote);
    pRow->addStretch();
    return pBar;
}

void CQVRFrameTimingWindow::AddFrame(const FrameTiming_t& frame) {
    const uint32_t unIndex = frame.unFrameIndex;
    m_unLastFrameIndex = unIndex;
    const double flFirstKept = unIndex >= k_nKeptFrames ? unIndex - (k_nKeptFrames - 1) : 0;
    const double flKey = unIndex;

    const std::span<const FrameTimingColumn_t> columns = GetFrameTimingColumns();
    for (size_t i = 0; i < m_rawSeries.size(); ++i) {
        m_rawSeries[i]->data()->removeBefore(flFirstKept);
        m_rawSeries[i]->addData(flKey, ReadFrameTimingColumn(frame, columns[i]));
    }

    if (m_flFrameInterval == 0) {
        m_flFrameInterval = k_flDefaultFrameInterval;
        ReadFrameIntervalFromDevice();
    }
    const bool bAsync = IsAsync(frame);
    for (std::vector<Series_t>* pSeries : {&m_gpuSeries, &m_cpuSeries}) {
        for (Series_t& series : *pSeries) {
            series.pGraph->data()->removeBefore(flFirstKept);
            if (series.pBars)
                series.pBars->data()->removeBefore(flFirstKept);
            if (series.bAsyncOnly && !bAsync)
                continue;
            const double flValue = series.pfnValue(frame, m_flFrameInterval);
            series.pGraph->addData(flKey, flValue);
            if (series.pBars)
                series.pBars->addData(flKey, flValue);
        }
    }
}

void CQVRFrameTimingWindow::ClearSeries() {
    for (QCPGraph* pGraph : m_rawSeries)
        pGraph->data()->clear();
    for (std::vector<Series_t>* pSeries : {&m_gpuSeries, &m_cpuSeries}) {
        for (Series_t& series : *pSeries) {
            series.pGraph->data()->clear();
            if (series.pBars)
                series.pBars->data()->clear();
        }
    }
}

void CQVRFrameTimingWindow::ReadFrameIntervalFromDevice() {
    if (const std::optional<float> flFrequency = ReadDisplayFrequency())
        m_flFrameInterval = 1.0 / *flFrequency;
}

void CQVRFrameTimingWindow::OnGatherFrameTimingTimerTimeout() {
    ISceneMixer* pCompositor = SceneMixer();
    if (!pCompositor || !m_bGathering)
        return;
    AttachOverlayToController();
    const uint32_t unCount = FetchFrames(*pCompositor);
    // The records after the last one added; all of them when it is not among them.
    uint32_t unFirst = 0;
    for (uint32_t i = unCount; i > 0; --i) {
        if (m_fetched[i - 1].unFrameIndex == m_unLastFrameIndex) {
            unFirst = i;
            break;
        }
    }
    for (uint32_t i = unFirst; i < unCount; ++i)
        AddFrame(m_fetched[i]);
    Rescale();
}

uint32_t CQVRFrameTimingWindow::FetchFrames(ISceneMixer& compositor) {
    ISceneMixerSystemInternal* pSystem = SystemInternal();
    if (m_pRemote->isHidden() && pSystem && pSystem->HasNewestFrameTiming())
        m_pRemote->show();
    m_fetched[0].unSize = sizeof(FrameTiming_t);
    const auto unCapacity = static_cast<uint32_t>(m_fetched.size());
    uint32_t unCount = 0;
    if (!m_pRemote->isChecked())
        unCount = compositor.CopyFrameTimingRecords(m_fetched.data(), unCapacity);
    else if (pSystem)
        unCount = pSystem->GetFrameTimings(m_fetched.data(), unCapacity);
    return std::min(unCount, unCapacity);
}

void CQVRFrameTimingWindow::Rescale() {
    for (QCustomPlot* pPlot : {m_pCurrentPlot, m_pSecondPlot}) {
        if (!pPlot)
            continue;
        pPlot->xAxis->setRange(m_unLastFrameIndex, m_nVisibleFrames, Qt::AlignRight);
        pPlot->replot();
    }
    if (m_pOverlayBridge)
        m_pOverlayBridge->OnSceneChanged({});
}

void CQVRFrameTimingWindow::AttachOverlayToController() {
    IVRSystem* pSystem = VRSystem();
    IVROverlay* pOverlay = VROverlay();
    if (!pSystem || !pOverlay || !m_pOverlayBridge)
        return;
    TrackedDeviceIndex_t unController =
        pSystem->GetTrackedDeviceIndexForControllerRole(TrackedControllerRole_RightHand);
    if (unController == k_unTrackedDeviceIndexInvalid &&
        pSystem->GetSortedTrackedDeviceIndicesOfClass(TrackedDeviceClass_Controller, &unController,
                                                      1, k_unTrackedDeviceIndex_Hmd) == 0)
        return;
    const HmdMatrix34_t onController = {{{0, 0, 1, 0.06f}, {0, -1, 0, 0}, {1, 0, 0, 0}}};
    pOverlay->SetOverlayTransformTrackedDeviceRelative(m_pOverlayBridge->GetOverlayHandle(),
                                                       unController, &onController);
}

void CQVRFrameTimingWindow::ShowInHeadset() {
    IVROverlay* pOverlay = VROverlay();
    if (m_pOverlayBridge || !pOverlay)
        return;
    auto pBridge = std::make_unique<CQVROverlayBridge>();
    if (!pBridge->Initialize(this, k_pchOverlayKey, "Frame Timing",
                             CQVROverlayBridge::OverlayKind_Ordinary, true, nullptr))
        return;
    pBridge->Resize(width(), height());
    pOverlay->SetOverlayWidthInMeters(pBridge->GetOverlayHandle(), k_flOverlayWidthMeters);
    const HmdMatrix34_t ahead = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, -2}}};
    pOverlay->SetOverlayTransformAbsolute(pBridge->GetOverlayHandle(), TrackingUniverseStanding,
                                          &ahead);
    m_pOverlayBridge = std::move(pBridge);
}

void CQVRFrameTimingWindow::OnCheckBoxValueChanged() {
    for (size_t i = 0; i < m_rawCheckBoxes.size(); ++i) {
        m_rawChecked[i] = m_rawCheckBoxes[i]->isChecked();
        m_rawSeries[i]->setVisible(m_rawChecked[i]);
    }
    m_bGathering = !m_pPause->isChecked();
    if (sender() == m_pRemote) {
        // The other source counts its own frames, so its points cannot follow the old ones: the
        // plots start again from its records.
        m_unLastFrameIndex = k_unNoFrame;
        ClearSeries();
        return;
    }
    if (sender() == m_pRaw) {
        const bool bRaw = m_pRaw->isChecked();
        m_pCurrentPlot = bRaw ? m_pRawPlot : m_pGpuPlot;
        m_pSecondPlot = bRaw ? nullptr : m_pCpuPlot;
        m_pRawContainer->setVisible(bRaw);
        m_pGpuContainer->setVisible(!bRaw);
        m_pCpuContainer->setVisible(!bRaw);
    }
    if (sender() == m_pShowInHeadset) {
        if (m_pShowInHeadset->isChecked()) {
            ShowInHeadset();
            if (m_pOverlayBridge && VROverlay())
                VROverlay()->ShowOverlay(m_pOverlayBridge->GetOverlayHandle());
        } else if (m_pOverlayBridge && VROverlay()) {
            VROverlay()->HideOverlay(m_pOverlayBridge->GetOverlayHandle());
        }
    }
    if (m_unLastFrameIndex != k_unNoFrame)
        Rescale();
}

void CQVRFrameTimingWindow::OnButtonAllClicked() {
    for (QCheckBox* pBox : m_rawCheckBoxes)
        pBox->setChecked(true);
}

void CQVRFrameTimingWindow::OnButtonNoneClicked() {
    for (QCheckBox* pBox : m_rawCheckBoxes)
        pBox->setChecked(false);
}

bool CQVRFrameTimingWindow::IsShowingBars() const {
    return m_nVisibleFrames <= width() / k_nPixelsPerBar;
}

void CQVRFrameTimingWindow::OnSliderValueChanged(int nValue) {
    m_nVisibleFrames = nValue;
    m_pSliderLabel->setText(QStringLiteral("Show %L1 frames").arg(nValue));
    QSettings().setValue(k_pchVisibleFramesKey, nValue);
    const bool bBars = IsShowingBars();
    for (std::vector<Series_t>* pSeries : {&m_gpuSeries, &m_cpuSeries}) {
        for (Series_t& series : *pSeries) {
            if (!series.pBars)
                continue;
            series.pGraph->setVisible(!bBars);
            series.pBars->setVisible(bBars);
        }
    }
    if (m_unLastFrameIndex != k_unNoFrame)
        Rescale();
}

void CQVRFrameTimingWindow::OnPropertyChanged(TrackedDeviceIndex_t,
                                              ETrackedDeviceProperty eDeviceProperty) {
    if (eDeviceProperty == Prop_DisplayFrequency_Float)
        ReadFrameIntervalFromDevice();
}

void CQVRFrameTimingWindow::StoreGeometry() const {
    QSettings().setValue(k_pchGeometryKey, saveGeometry());
}

void CQVRFrameTimingWindow::moveEvent(QMoveEvent* pEvent) {
    QDialog::moveEvent(pEvent);
    StoreGeometry();
}

void CQVRFrameTimingWindow::resizeEvent(QResizeEvent* pEvent) {
    QDialog::resizeEvent(pEvent);
    if (m_pSliderLabel)
        OnSliderValueChanged(m_nVisibleFrames);
    StoreGeometry();
    if (m_pOverlayBridge) {
        m_pOverlayBridge->Resize(width(), height());
        m_pOverlayBridge->OnSceneChanged({});
    }
}

void CQVRFrameTimingWindow::closeEvent(QCloseEvent* pEvent) {
    QSettings settings;
    settings.setValue(k_pchVisibleKey, false);
    settings.setValue(k_pchGeometryKey, saveGeometry());
    m_gatherTimer.stop();
    if (m_pOverlayBridge && VROverlay())
        VROverlay()->HideOverlay(m_pOverlayBridge->GetOverlayHandle());
    QDialog::closeEvent(pEvent);
}

void CQVRFrameTimingWindow::showEvent(QShowEvent* pEvent) {
    QDialog::showEvent(pEvent);
    m_gatherTimer.start();
    if (m_pOverlayBridge && m_pShowInHeadset->isChecked() && VROverlay())
        VROverlay()->ShowOverlay(m_pOverlayBridge->GetOverlayHandle());
}
