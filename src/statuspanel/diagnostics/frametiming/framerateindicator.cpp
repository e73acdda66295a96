#include "statuspanel/diagnostics/frametiming/framerateindicator.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <array>

namespace {

constexpr std::array<QRgb, 5> k_kindColours = {
    qRgb(129, 184, 24), // normal
    qRgb(235, 124, 26), // reprojected
    qRgb(244, 211, 48), // motion-smoothed
    qRgb(200, 10, 10),  // one-third frame rate
    qRgb(255, 56, 255), // dropped
};
constexpr QRgb k_throttledColour = qRgb(0, 36, 225);
constexpr QRgb k_latencyColour = qRgb(0, 122, 204);
constexpr QRgb k_backgroundColour = qRgb(25, 25, 25);
constexpr QRgb k_borderColour = qRgb(120, 120, 120);
constexpr float k_flThird = 0.33333334f;

} // namespace

CQFramerateIndicator::CQFramerateIndicator(QWidget* pParent) : QFrame(pParent) {}

void CQFramerateIndicator::paintEvent(QPaintEvent*) {
    const int nWidth = width();
    const int nHeight = height();
    if (nWidth <= 0 || nHeight <= 2)
        return;
    if (m_vecSamples.size() != static_cast<size_t>(nWidth))
        m_vecSamples.resize(static_cast<size_t>(nWidth));
    if (!CVRFramePerfStats::Instance()->GetRecentSamples(static_cast<uint32_t>(nWidth),
                                                         m_vecSamples.data()))
        return;

    const float flIntervalMs = ReadFrameIntervalMs();
    const int nAveraged = static_cast<int>(1.f / flIntervalMs * 333.33334f);
    const int nFirst = std::max(0, nWidth - nAveraged);
    float flCost = 0;
    for (int i = nFirst; i < nWidth; ++i)
        flCost += m_vecSamples[static_cast<size_t>(i)].flCost;
    m_flAverageFrameTimeMs = flCost / static_cast<float>(nWidth - nFirst) * flIntervalMs;
    m_flBusLoad = m_vecSamples.back().flBusLoad;

    // Pixels are set one by one into an image the size of the widget, then drawn once.
    QImage image(nWidth, nHeight, QImage::Format_RGB32);
    image.fill(k_backgroundColour);
    const int nBottom = nHeight - 2;
    const auto fill = [&](int nColumn, int nFromRow, int nToRow, QRgb colour) {
        for (int nRow = std::max(nFromRow, 0); nRow <= std::min(nToRow, nHeight - 1); ++nRow)
            image.setPixel(nColumn, nRow, colour);
    };
    for (int i = 0; i < nWidth; ++i) {
        const FramePerfSample_t& sample = m_vecSamples[static_cast<size_t>(i)];
        const int nKind = std::clamp<int>(sample.eKind, 0, 4);
        const int nBar = nKind == FramePerfSample_t::Dropped
                             ? nBottom
                             : static_cast<int>(sample.flCost * k_flThird * nBottom);
        if (nBar > 0)
            fill(i, nBottom - nBar + 1, nBottom, k_kindColours[static_cast<size_t>(nKind)]);
        if (sample.flLatencyMs > 0) {
            const int nMark = std::min(
                nBottom, static_cast<int>(sample.flLatencyMs / flIntervalMs * k_flThird * nBottom));
            fill(i, nBottom - nMark + 1, nBottom - nMark + 2, k_latencyColour);
        }
        if (sample.bThrottled)
            image.setPixel(i, nBottom, k_throttledColour);
    }

    QPainter painter(this);
    painter.drawImage(0, 0, image);
    painter.setPen(QColor(120, 120, 120, 200));
    for (int j = 1; j <= 2; ++j) {
        const int nRow = static_cast<int>((nHeight - 1) - j * (nHeight - 2) / 3.f);
        painter.drawLine(0, nRow, nWidth - 1, nRow);
    }
    painter.setPen(QColor(k_borderColour));
    painter.drawRect(0, 0, nWidth - 1, nHeight - 1);
}
