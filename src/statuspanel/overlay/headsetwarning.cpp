/*
 * Shows a frame-time graph and a summary line in an overlay that follows the headset. `Update`,
 * called at regular intervals, drives everything: it compares the setting with `m_bOn`, creates or
 * hides the overlay on a change, and while on, samples the graph and rewrites the summary. The
 * bridge is made at the first switch-on and kept when the overlay is hidden, so switching on again
 * only has to show it. The free functions hold the arithmetic and the text, apart from any runtime
 * call.
 */
#include "statuspanel/overlay/headsetwarning.h"

#include "statuspanel/overlay/framerategraph.h"
#include "statuspanel/overlay/overlaybridge.h"
#include "statuspanel/overlay/overlaytexts.h"
#include "tandril/tandril_api.h"
#include "vrcore/log.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QStyle>

#include <cmath>

using namespace vr;

namespace {

constexpr int k_nGraphWidth = 600;
constexpr int k_nGraphHeight = 200;
constexpr int k_nSummaryHeight = 60;
constexpr float k_flDefaultBudgetMs = 11.111111f;
constexpr float k_flOverlayWidthMeters = 0.4f;
constexpr float k_flTiltRadians = 0.5235983f; // 30 degrees, so that it faces the eyes.

// With a budget of 11.1 ms, 11.0 is green, 11.1 up to just under 22.2 is yellow, and 22.2 or more,
// at least two frames' worth, is red.
QString FrameTimeColor(float flFrameMs, float flBudgetMs) {
    if (flFrameMs < flBudgetMs)
        return "#81b818";
    return flFrameMs < 2 * flBudgetMs ? "#f4d330" : "#c80a0a";
}

QString BusColor(int nBusPercent) {
    // Tested from the highest limit down, so the first match wins: 51 and up is magenta, 30 to 50
    // red, 10 to 29 yellow, the rest grey.
    if (nBusPercent >= 51)
        return "#ff38ff";
    if (nBusPercent >= 30)
        return "#c80a0a";
    return nBusPercent >= 10 ? "#f4d330" : "#999999";
}

/// 0.4 m below and 0.65 m ahead of the headset, turned about its x axis.
HmdMatrix34_t OverlayPlacement() {
    const float flCos = std::cos(k_flTiltRadians);
    const float flSin = std::sin(k_flTiltRadians);
    // With a tilt of 30 degrees the third column's rotation part is (0, 0.5, 0.87): the overlay's
    // own z axis points up and back, towards the headset. The last column is the offset in metres.
    return {{{1, 0, 0, 0}, {0, flCos, flSin, -0.4f}, {0, -flSin, flCos, -0.65f}}};
}

} // namespace

float FrameBudgetMs(float flDisplayFrequencyHz) {
    // 144 Hz gives 6.9 ms. A rate of zero or less gets the default, which keeps a zero out of this
    // division and a useless budget out of `BuildPerformanceSummary`, which divides by it.
    return flDisplayFrequencyHz > 0 ? 1000.f / flDisplayFrequencyHz : k_flDefaultBudgetMs;
}

QString BuildPerformanceSummary(float flFrameMs, float flBudgetMs, int nBusPercent) {
    // Adding 0.5 before the cast rounds to the nearest whole rate; 1000 / 11.111 may fall just
    // below 90 and would otherwise show as 89.
    const int nRefreshRate = static_cast<int>(1000.f / flBudgetMs + 0.5f);
    const QString sFrame = QString("<font color=%1>%2</font> <font color=#999999>of %3 ms (%4 "
                                   "Hz)</font>")
                               .arg(FrameTimeColor(flFrameMs, flBudgetMs))
                               .arg(flFrameMs, 0, 'f', 1)
                               .arg(flBudgetMs, 0, 'f', 1)
                               .arg(nRefreshRate);
    if (nBusPercent < 4)
        return sFrame;
    return QString("<font color=%1>Bus=%2% </font> ").arg(BusColor(nBusPercent)).arg(nBusPercent) +
           sFrame;
}

CQStatusPanelHeadsetWarning::CQStatusPanelHeadsetWarning() : m_pGraphFrame(new QFrame) {
    setWindowTitle(OverlayText("HmdWarning_Title"));

    // Named before it is polished, so that style sheet rules that select by this name apply.
    m_pGraphFrame->setObjectName("HeadsetPerfGraph");
    m_pGraphFrame->style()->polish(m_pGraphFrame.data());
    m_pGraphFrame->resize(k_nGraphWidth, k_nGraphHeight);
    auto* pLayout = new QVBoxLayout(m_pGraphFrame.data());
    pLayout->setContentsMargins(0, 0, 0, 0);

    auto* pGraphRow = new QHBoxLayout;
    m_pGraph = new CQFrameRateGraph;
    m_pGraph->setFixedSize(k_nGraphWidth, k_nGraphHeight);
    pGraphRow->addStretch();
    pGraphRow->addWidget(m_pGraph);
    pGraphRow->addStretch();
    pLayout->addLayout(pGraphRow);

    auto* pSummaryRow = new QHBoxLayout;
    m_pSummary = new QLabel;
    m_pSummary->setObjectName("HeadsetPerfSummary");
    m_pSummary->setFixedSize(k_nGraphWidth, k_nSummaryHeight);
    m_pSummary->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_pSummary->setTextFormat(Qt::RichText);
    pSummaryRow->addWidget(m_pSummary);
    pSummaryRow->addStretch();
    pLayout->addLayout(pSummaryRow);
    pLayout->addStretch();

    style()->polish(this);
    // Has to come last: if the setting is already on, this creates the overlay and uses the graph,
    // the summary and the frame at once.
    Update();
}

CQStatusPanelHeadsetWarning::~CQStatusPanelHeadsetWarning() {
    // The bridge's scene deletes the frame that it holds, and the overlay goes with the bridge.
    m_pBridge.reset();
    // Frees the frame only if no scene took it; otherwise the QPointer has become null with the
    // reset above.
    delete m_pGraphFrame.data();
}

QString CQStatusPanelHeadsetWarning::GetSummaryText() const {
    return m_pSummary->text();
}

bool CQStatusPanelHeadsetWarning::Update() {
    if (IVRSettings* pSettings = VRSettings()) {
        const bool bSetting = pSettings->GetBool("perfcheck", "perfGraphInHMD");
        // Acts only on a change of the setting. Without a settings interface the block is skipped
        // and the overlay stays as it was, on or off.
        if (bSetting != m_bOn) {
            IVROverlay* pOverlay = VROverlay();
            if (!bSetting) {
                if (m_pBridge && pOverlay)
                    pOverlay->HideOverlay(m_pBridge->GetOverlayHandle());
                // Cleared even when there is no overlay interface to hide with, so the state still
                // follows the setting.
                m_bOn = false;
                return false;
            }
            if (CreateOverlayBridge() && (pOverlay = VROverlay())) {
                pOverlay->ShowOverlay(m_pBridge->GetOverlayHandle());
                ++m_nShowCount;
                // Set only after the overlay was told to show. If the overlay interface is
                // missing, the flag still differs from the setting and the next call tries again.
                m_bOn = true;
            }
        }
    }
    if (!m_bOn)
        return false;

    const float flBudgetMs = ReadFrameBudgetMs();
    // The same budget goes to the graph and to the summary below, so the line across the graph and
    // the "of 11.1 ms" in the text agree.
    m_pGraph->SetBudgetMs(flBudgetMs);
    m_pGraph->Sample();
    m_pGraph->update();
    m_pGraphFrame->update();
    const float flFrameMs = m_pGraph->GetAverageFrameTimeMs();
    // The cast cuts off the fraction: a load of 0.039 becomes 3, which is below the limit of 4 and
    // leaves the bus part out of the summary.
    const int nBusPercent = static_cast<int>(m_pGraph->GetBusUtilization() * 100);
    m_pSummary->setText(BuildPerformanceSummary(flFrameMs, flBudgetMs, nBusPercent));
    return true;
}

float CQStatusPanelHeadsetWarning::ReadFrameBudgetMs() const {
    IVRSystem* pSystem = VRSystem();
    if (!pSystem)
        return k_flDefaultBudgetMs;
    // Read anew at each update, so a changed refresh rate shows in the next picture. A failed read
    // falls back to the default budget, as does a missing system interface.
    ETrackedPropertyError eError = TrackedProp_Success;
    const float flFrequency = pSystem->GetFloatTrackedDeviceProperty(
        k_unTrackedDeviceIndex_Hmd, Prop_DisplayFrequency_Float, &eError);
    return eError == TrackedProp_Success ? FrameBudgetMs(flFrequency) : k_flDefaultBudgetMs;
}

bool CQStatusPanelHeadsetWarning::CreateOverlayBridge() {
    IVROverlay* pOverlay = VROverlay();
    if (!pOverlay)
        return false;
    // Size, width and placement are set once, when the bridge is made; a later call leaves them
    // alone.
    if (m_pBridge)
        return true;
    m_pBridge = std::make_unique<CQVROverlayBridge>();
    if (!m_pBridge->Initialize(m_pGraphFrame.data(), k_pchOverlayKey, "HMD Warning",
                               CQVROverlayBridge::OverlayKind_Ordinary, false, nullptr)) {
        // The bridge stays, so that later calls reuse it rather than make overlays anew.
        LogInfo("Failed to create the overlay bridge\n");
        return false;
    }
    // The dialog is never shown and keeps the toolkit's default size for a new window; the
    // 600 x 200 scene is drawn into it with its aspect kept.
    m_pBridge->Resize(width(), height());
    pOverlay->SetOverlayWidthInMeters(m_pBridge->GetOverlayHandle(), k_flOverlayWidthMeters);
    const HmdMatrix34_t xfPlacement = OverlayPlacement();
    // Placed relative to the headset's own device, so the overlay moves with the head and needs no
    // further updates of its position.
    pOverlay->SetOverlayTransformTrackedDeviceRelative(m_pBridge->GetOverlayHandle(),
                                                       k_unTrackedDeviceIndex_Hmd, &xfPlacement);
    return true;
}
