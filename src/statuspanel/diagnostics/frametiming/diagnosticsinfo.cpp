/*
 * Builds the panel of indicator, summary and latency labels, and refills it on each
 * UpdateFrameTiming call. An update starts from the display frequency, which gives the frame
 * interval; the indicator supplies the average frame time and the bus load, and
 * BuildFrameTimingSummary turns these into coloured rich text. The latency comes separately, from
 * a headset property read by path. The constructor runs one update itself after the layout is
 * complete.
 */
#include "statuspanel/diagnostics/frametiming/diagnosticsinfo.h"

#include "statuspanel/diagnostics/frametiming/frameperfstats.h"
#include "statuspanel/diagnostics/frametiming/framerateindicator.h"
#include "statuspanel/kit/appearance.h"
#include "tandril/propertyaccessor.h"
#include "tandril/tandril_api.h"
#include "vrcommon/context/interfacecontext.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QLabel>

#include <array>
#include <optional>

using namespace vr;

namespace {

constexpr int k_nIndicatorHeight = 60;
constexpr int k_nIndicatorMaxWidth = 500;
constexpr const char* k_pchLatencyPath = "/transferlatencymslong";

struct LegendLine_t {
    const char* pchColour;
    const char* pchToken;
};
// Tooltip lines in display order. The summary and latency texts below repeat some of these colours
// as literals, so a colour changed here has to be changed there too.
constexpr std::array k_legend = {
    LegendLine_t{"#81b818", "Advanced_NormalFrame"},
    LegendLine_t{"#f4d330", "Advanced_MotionSmoothedFrame"},
    LegendLine_t{"#eb7c1a", "Advanced_ReprojectedFrame"},
    LegendLine_t{"#c80a0a", "Advanced_OneThirdFramerate"},
    LegendLine_t{"#ff38ff", "Advanced_DroppedFrame"},
    LegendLine_t{"#0024f1", "Advanced_AppRequestedThrottling"},
    LegendLine_t{"#007acc", "Advanced_NetworkLatency"},
};

QString Translate(const char* pchToken) {
    return QCoreApplication::translate("CQDiagnosticsInfo", pchToken);
}

QString BuildLegend() {
    QString sLegend;
    for (size_t i = 0; i < k_legend.size(); ++i) {
        sLegend += QStringLiteral("<font color=%1>- ").arg(QLatin1String(k_legend[i].pchColour));
        sLegend += Translate(k_legend[i].pchToken);
        // The line break goes between entries only, so the tooltip does not end in an empty line.
        sLegend +=
            i + 1 < k_legend.size() ? QStringLiteral("</font><br>") : QStringLiteral("</font>");
    }
    return sLegend;
}

// Gives an empty string when the interfaces, the property or a positive value are lacking; the
// caller sets it all the same, which clears an outdated latency.
QString BuildLatencyText() {
    IVRProperties* pProperties = vr_internal::VRProperties();
    IVRPaths* pPaths = VRPaths();
    if (!pProperties || !pPaths)
        return {};
    // Kept across calls so that the path is looked up once; while the handle is still the invalid
    // one, the next call tries again.
    static PathHandle_t s_ulLatencyPath = k_ulInvalidPathHandle;
    const CPathAccessor paths(pPaths);
    if (s_ulLatencyPath == k_ulInvalidPathHandle)
        s_ulLatencyPath = paths.ToHandle(k_pchLatencyPath);
    const PropertyContainerHandle_t ulHeadset =
        CPropertyAccessor(pProperties).TrackedDeviceToPropertyContainer(k_unTrackedDeviceIndex_Hmd);
    float flLatencyMs = 0;
    const PropertyInfo_t info =
        paths.Read(ulHeadset, PathKey_t(s_ulLatencyPath), &flLatencyMs, sizeof(flLatencyMs));
    // The tag check makes sure that the bytes read are a float. The negated comparison turns away
    // NaN as well as zero and negative values.
    if (info.eError != TrackedProp_Success || info.unTag != k_unFloatPropertyTag ||
        !(flLatencyMs > 0))
        return {};
    return QStringLiteral("<font color=%1>%2 ms</font>")
        .arg(QStringLiteral("#007acc"), QString::number(flLatencyMs, 'f', 1));
}

// Green below one interval, yellow from one up to but not including two, red from there on. For an
// interval of 10 ms, 9.9 is green, 10 is yellow and 20 is red.
QString FrameColour(float flAverageMs, float flIntervalMs) {
    if (flAverageMs < flIntervalMs)
        return QStringLiteral("#81b818");
    return flAverageMs < 2 * flIntervalMs ? QStringLiteral("#f4d330") : QStringLiteral("#c80a0a");
}

// Bands on whole percent: up to 9 grey, 10 to 29 yellow, 30 to 50 red, above that magenta.
QString BusColour(int nBusPercent) {
    if (nBusPercent <= 9)
        return QStringLiteral("#999999");
    if (nBusPercent <= 29)
        return QStringLiteral("#f4d330");
    return nBusPercent <= 50 ? QStringLiteral("#c80a0a") : QStringLiteral("#ff38ff");
}

} // namespace

// The interval must be above zero because the rate is derived by division; UpdateFrameTiming gets
// it from a frequency already checked to be positive.
QString BuildFrameTimingSummary(float flAverageMs, float flIntervalMs, int nBusPercent) {
    const QString sFrame = QString::number(flAverageMs, 'f', 1);
    const QString sInterval = QString::number(flIntervalMs, 'f', 1);
    // Adding 0.5 before the cast rounds to the nearest whole rate: 11.1 ms gives 90.09, then
    // 90.59, shown as 90 Hz.
    const QString sRate = QString::number(static_cast<int>(1000.f / flIntervalMs + 0.5f));
    // A load of 3 percent or less is left out of the text altogether.
    if (nBusPercent <= 3)
        return QStringLiteral(
                   "<font color=%1>%2</font> <font color=#999999> of %3 ms (%4 Hz)</font>")
            .arg(FrameColour(flAverageMs, flIntervalMs), sFrame, sInterval, sRate);
    // In the last placeholder only %6 is replaced; the percent sign after it stays as the unit.
    return QStringLiteral("<font color=%1>%2</font> <font color=#999999> of %3 ms (%4 Hz)</font> "
                          "<font color=%5> Bus=%6%</font>")
        .arg(FrameColour(flAverageMs, flIntervalMs), sFrame, sInterval, sRate,
             BusColour(nBusPercent), QString::number(nBusPercent));
}

CQDiagnosticsInfo::CQDiagnosticsInfo(QWidget* pParent)
    : QFrame(pParent), m_pIndicator(new CQFramerateIndicator), m_pSummaryLabel(new QLabel),
      m_pLatencyLabel(new QLabel) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addSpacing(4);
    m_pIndicator->setFixedHeight(static_cast<int>(k_nIndicatorHeight * GetDpiScale()));
    m_pIndicator->setMaximumWidth(k_nIndicatorMaxWidth);
    m_pIndicator->setStyleSheet(
        QStringLiteral("QToolTip { color: #6E6E7A; background-color: #1B1B1D; border: none; }"));
    m_pIndicator->setToolTip(BuildLegend());
    pLayout->addWidget(m_pIndicator);

    auto* pSummaryRow = new QHBoxLayout;
    pSummaryRow->setContentsMargins(0, 0, 0, 0);
    pSummaryRow->setSpacing(0);
    m_pSummaryLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_pLatencyLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    pSummaryRow->addWidget(m_pSummaryLabel);
    pSummaryRow->addWidget(m_pLatencyLabel);
    pLayout->addLayout(pSummaryRow);
    UpdateFrameTiming();
}

QString CQDiagnosticsInfo::GetSummaryText() const {
    return m_pSummaryLabel->text();
}

void CQDiagnosticsInfo::UpdateFrameTiming() {
    // Without a frequency there is no interval to compare with, so both labels keep their previous
    // text and the indicator is not repainted.
    const std::optional<float> flFrequency = ReadDisplayFrequency();
    if (!flFrequency)
        return;
    m_pIndicator->update();
    const float flIntervalMs = 1000.f / *flFrequency;
    // The cast truncates, so a load of 0.039 becomes 3 and stays hidden, while 0.045 becomes 4 and
    // is shown.
    const int nBusPercent = static_cast<int>(m_pIndicator->GetBusLoad() * 100);
    m_pSummaryLabel->setText(
        BuildFrameTimingSummary(m_pIndicator->GetAverageFrameTimeMs(), flIntervalMs, nBusPercent));
    m_pLatencyLabel->setText(BuildLatencyText());
}
