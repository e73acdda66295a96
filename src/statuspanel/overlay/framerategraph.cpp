/*
 * Collects GPU frame times and bus load and paints them as a bar graph. `Sample` pulls records
 * from the compositor and passes the new ones to `AddFrameTime`, which keeps the latest 90 in a
 * queue; the average and `paintEvent` both work from that queue. Sampling does not repaint, so the
 * caller has to call `update()` afterwards.
 */
#include "statuspanel/overlay/framerategraph.h"

#include "statuspanel/system/gpuload.h"
#include "tandril/tandril_api.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <numeric>

using namespace vr;

CQFrameRateGraph::CQFrameRateGraph(QWidget* pParent) : QFrame(pParent) {
    setObjectName("FrameRateGraph");
}

void CQFrameRateGraph::Sample() {
    if (ISceneMixer* pSceneMixer = SceneMixer()) {
        std::array<FrameTiming_t, k_unFramesShown> timings{};
        timings[0].unSize = sizeof(FrameTiming_t);
        const uint32_t unCount =
            pSceneMixer->CopyFrameTimingRecords(timings.data(), uint32_t{timings.size()});
        // The second test keeps the loop inside the array even if the reported count is larger
        // than its size.
        for (uint32_t i = 0; i < unCount && i < timings.size(); ++i) {
            // Successive calls return overlapping records. With 100 as the last index seen,
            // records 99 to 102 add only 101 and 102, so no frame is counted twice. This relies on
            // the records coming oldest first.
            if (timings[i].unFrameIndex <= m_unLastFrameIndex)
                continue;
            m_unLastFrameIndex = timings[i].unFrameIndex;
            AddFrameTime(timings[i].flTotalRenderGpuMs);
        }
    }
    if (IVRSystem* pSystem = VRSystem()) {
        ETrackedPropertyError eError = TrackedProp_Success;
        const auto nVendor = pSystem->GetInt32TrackedDeviceProperty(
            k_unTrackedDeviceIndex_Hmd, Prop_EdidVendorID_Int32, &eError);
        // Read into a local, so that a failed query leaves the last known load in place.
        float flBus = 0;
        if (eError == TrackedProp_Success &&
            GetGpuBusUtilization(static_cast<uint32_t>(nVendor), &flBus))
            m_flBusUtilization = std::clamp(flBus, 0.f, 1.f);
    }
}

void CQFrameRateGraph::AddFrameTime(float flFrameMs) {
    // A negative time counts as 0, since a bar cannot have a negative height.
    m_frameTimesMs.push_back(std::max(flFrameMs, 0.f));
    // Each call adds one entry, so removing one is enough to hold the limit. `paintEvent` needs
    // that limit: with more than 90 bars the first would start left of the area.
    if (m_frameTimesMs.size() > k_unFramesShown)
        m_frameTimesMs.pop_front();
}

float CQFrameRateGraph::GetAverageFrameTimeMs() const {
    if (m_frameTimesMs.empty())
        return 0;
    // The float start value matters: with an integer 0 the sum would be cut to whole milliseconds
    // at each step.
    return std::accumulate(m_frameTimesMs.begin(), m_frameTimesMs.end(), 0.f) /
           static_cast<float>(m_frameTimesMs.size());
}

// Bars grow upwards from the bottom; the top of the graph is twice the budget, so the budget's
// line runs across the middle.
void CQFrameRateGraph::paintEvent(QPaintEvent* pEvent) {
    QFrame::paintEvent(pEvent);
    QPainter painter(this);
    const QRectF area = contentsRect();
    // The lower bound avoids a division by zero. For an area 200 high and a budget of 11.1 ms the
    // scale is about 9 pixels per ms: a 15 ms frame is 135 high, and from 22.2 ms a bar fills the
    // height.
    const double dScale = area.height() / (2.0 * std::max(m_flBudgetMs, 0.001f));
    const double dBarWidth = area.width() / static_cast<double>(k_unFramesShown);
    // Bars are aligned to the right, with the newest at the edge. In an area 600 wide each takes
    // 6.67 pixels, so 30 frames start at 400 and the left part stays empty.
    const double dFirstX = area.right() - dBarWidth * static_cast<double>(m_frameTimesMs.size());
    const QColor barColor = palette().color(QPalette::Highlight);
    for (size_t i = 0; i < m_frameTimesMs.size(); ++i) {
        const double dHeight = std::min(area.height(), m_frameTimesMs[i] * dScale);
        painter.fillRect(QRectF(dFirstX + dBarWidth * static_cast<double>(i),
                                area.bottom() - dHeight, dBarWidth, dHeight),
                         barColor);
    }
    painter.setPen(palette().color(QPalette::WindowText));
    const double dBudgetY = area.bottom() - m_flBudgetMs * dScale;
    painter.drawLine(QPointF(area.left(), dBudgetY), QPointF(area.right(), dBudgetY));
}
