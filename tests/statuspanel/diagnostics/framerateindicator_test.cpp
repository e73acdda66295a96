// The frame-rate indicator draws the statistics' newest frames, a pixel column each, coloured by
// what the compositor did with them, and sums them up under the graph.

#include "../kit/kitapplication.h"

#include "statuspanel/diagnostics/frametiming/diagnosticsinfo.h"
#include "statuspanel/diagnostics/frametiming/frameperfstats.h"
#include "statuspanel/diagnostics/frametiming/framerateindicator.h"

#include <QImage>

namespace {

using Indicator = support::KitApplication;

vr::FrameTiming_t Frame(uint32_t unPresents, uint32_t unDropped, float flGpuMs) {
    vr::FrameTiming_t frame{};
    frame.unSize = sizeof(frame);
    frame.unNumFramePresents = unPresents;
    frame.unNumDroppedFrames = unDropped;
    frame.flTotalRenderGpuMs = flGpuMs;
    return frame;
}

TEST_F(Indicator, DrawsEachFrameInItsKindsColourAndMeasuresTheAverage) {
    CVRFramePerfStats& stats = *CVRFramePerfStats::Instance();
    stats.Enable();
    constexpr float k_flIntervalMs = CVRFramePerfStats::k_flDefaultFrameIntervalMs;
    // Oldest first: a long row of normal frames at half an interval, then one of each kind, and
    // a last normal frame in the column of the right border.
    for (int i = 0; i < 100; ++i)
        stats.Record(Frame(1, 0, k_flIntervalMs / 2), k_flIntervalMs, 0);
    stats.Record(Frame(1, 1, 0), k_flIntervalMs, 0);                  // dropped, full height
    stats.Record(Frame(2, 0, k_flIntervalMs * 3), k_flIntervalMs, 0); // reprojected, full height
    stats.Record(Frame(3, 0, k_flIntervalMs), k_flIntervalMs, 0);     // one-third rate
    stats.Record(Frame(1, 0, k_flIntervalMs / 2), k_flIntervalMs, 0.5f);

    CQFramerateIndicator indicator;
    indicator.resize(60, 32);
    const QImage picture = indicator.grab().toImage();
    const int nBottom = picture.height() - 2;
    EXPECT_EQ(picture.pixelColor(59, nBottom), QColor(120, 120, 120)) << "the border";
    EXPECT_EQ(picture.pixelColor(56, 1), QColor(255, 56, 255)) << "a drop fills its column";
    EXPECT_EQ(picture.pixelColor(56, nBottom), QColor(255, 56, 255));
    EXPECT_EQ(picture.pixelColor(57, 1), QColor(235, 124, 26)) << "three intervals fill it";
    EXPECT_EQ(picture.pixelColor(58, nBottom), QColor(200, 10, 10));
    EXPECT_EQ(picture.pixelColor(58, 5), QColor(25, 25, 25)) << "one interval is a third high";
    EXPECT_EQ(picture.pixelColor(30, nBottom), QColor(129, 184, 24));
    EXPECT_EQ(picture.pixelColor(30, 8), QColor(25, 25, 25));
    EXPECT_FLOAT_EQ(indicator.GetBusLoad(), 0.5f);
    // The last third of a second at 90 Hz is 30 frames: 27 halves, a 3, a 1 and a 0.
    EXPECT_NEAR(indicator.GetAverageFrameTimeMs(), (27 * 0.5f + 3 + 1) / 30 * k_flIntervalMs,
                0.001);

    // Wider than the statistics keep, it draws nothing and keeps its values.
    CQFramerateIndicator wide;
    wide.resize(CVRFramePerfStats::k_unRecentSamples + 1, 32);
    static_cast<void>(wide.grab());
    EXPECT_EQ(wide.GetAverageFrameTimeMs(), 0.f);
}

TEST_F(Indicator, TheSummaryShowsTheBusOnlyWhenItCounts) {
    struct Case_t {
        float flAverageMs;
        int nBusPercent;
        const char* pchExpected;
    };
    for (const Case_t& test : {
             Case_t{5.f, 3,
                    "<font color=#81b818>5.0</font> <font color=#999999> of 11.1 ms (90 "
                    "Hz)</font>"},
             Case_t{12.f, 4,
                    "<font color=#f4d330>12.0</font> <font color=#999999> of 11.1 ms (90 "
                    "Hz)</font> <font color=#999999> Bus=4%</font>"},
             Case_t{23.f, 30,
                    "<font color=#c80a0a>23.0</font> <font color=#999999> of 11.1 ms (90 "
                    "Hz)</font> <font color=#c80a0a> Bus=30%</font>"},
             Case_t{5.f, 51,
                    "<font color=#81b818>5.0</font> <font color=#999999> of 11.1 ms (90 "
                    "Hz)</font> <font color=#ff38ff> Bus=51%</font>"},
         }) {
        EXPECT_EQ(
            BuildFrameTimingSummary(test.flAverageMs, 11.111111f, test.nBusPercent).toStdString(),
            test.pchExpected);
    }
}

} // namespace
