// The status app's frame timing: the statistics' listener for each compositor frame, the CSV file
// of a full history, and a replot of the frame-timing window's plot at the most frames it keeps.

#include "statuspanel/diagnostics/frametiming/frameperfstats.h"
#include "statuspanel/diagnostics/frametiming/frametimingcsv.h"
#include "statuspanel/diagnostics/frametiming/frametimingwindow.h"
#include "support/figure.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <qcustomplot.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Every value derives from the index, so repeated calls give identical frames. Fields not assigned
// here stay zero, because the vector value-initialises its elements. Frame 0 meets all three
// conditions: two presents, one dropped frame and the async flag. Frame 37 has one dropped frame
// but a single present and no flag, as 37 % 10 is 7 and 37 % 3 is 1.
std::vector<vr::FrameTiming_t> MakeFrames(uint32_t unCount) {
    std::vector<vr::FrameTiming_t> frames(unCount);
    for (uint32_t i = 0; i < unCount; ++i) {
        vr::FrameTiming_t& frame = frames[i];
        frame.unSize = sizeof(frame);
        frame.unFrameIndex = 1000 + i;
        frame.unNumFramePresents = i % 10 == 0 ? 2 : 1;
        frame.unNumDroppedFrames = i % 37 == 0 ? 1 : 0;
        frame.unReprojectionFlags = i % 3 == 0 ? uint32_t{vr::ReprojectionFlag_Async} : 0u;
        // The double divisor keeps the fraction: frame 45 lands at 100.5 seconds, so the frames
        // run at 90 a second.
        frame.flSystemTimeInSeconds = 100.0 + i / 90.0;
        frame.flPreSubmitGpuMs = 2.5f + (i % 7) * 0.25f;
        frame.flPostSubmitGpuMs = 0.75f;
        frame.flTotalRenderGpuMs = 7.0f + (i % 11) * 0.5f;
        frame.flCompositorRenderGpuMs = 1.25f;
        frame.flCompositorRenderCpuMs = 0.8f;
        frame.flClientFrameIntervalMs = 11.1f;
        frame.flNewPosesReadyMs = 1.0f;
        frame.flNewFrameReadyMs = 8.5f + (i % 5);
        frame.flWaitGetPosesCalledMs = 0.5f;
        frame.flCompositorRenderStartMs = 9.0f;
    }
    return frames;
}

// The platform variable must be set before the constructor, which picks the Qt platform plugin.
// QApplication takes argc by reference and keeps using argv, so both are static and outlive the
// returned object.
std::unique_ptr<QApplication> MakeApplication() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int s_nArgc = 1;
    static char s_achName[] = "frametiming_bench";
    static char* s_apchArgv[] = {s_achName, nullptr};
    return std::make_unique<QApplication>(s_nArgc, s_apchArgv);
}

} // namespace

/// The listener for one frame, against copying the frame's record into a ring.
BENCH_FIGURE(frametiming_onframe_vs_copy, 20) {
    // The frames are built and the listener enabled before the timed lambdas, so neither cost is
    // counted.
    const std::vector<vr::FrameTiming_t> frames = MakeFrames(720);
    CVRFramePerfStats::Instance()->Enable();
    std::vector<vr::FrameTiming_t> ring(frames.size());
    return bench::CompareTimes(
        [&] {
            for (const vr::FrameTiming_t& frame : frames)
                CVRFramePerfStats::OnFrame(frame);
        },
        [&] {
            for (size_t i = 0; i < frames.size(); ++i)
                std::memcpy(&ring[i], &frames[i], sizeof(frames[i]));
            // Nothing else reads the copies, so the ring is handed on here to keep the compiler
            // from dropping them.
            bench::KeepAlive(ring);
        },
        static_cast<int>(frames.size()));
}

/// The whole history as a file, against writing as many bytes of text.
BENCH_FIGURE(frametiming_csv_108000_vs_write, 8) {
    // At 90 frames a second, 108000 frames cover 20 minutes.
    const std::vector<vr::FrameTiming_t> frames = MakeFrames(108000);
    const std::string sPath = folders.TempPath("VRFrames.csv");
    const std::string sBarePath = folders.TempPath("bare.csv");
    const FrameTimingSystemInfo_t system = ReadFrameTimingSystemInfo();
    // Opening with "w" truncates the file, so each run writes the whole history afresh rather than
    // adding to the last one.
    const auto write = [&] {
        std::FILE* pOut = std::fopen(sPath.c_str(), "w");
        if (!pOut || !WriteFrameTimingCsv(pOut, frames, system))
            throw std::runtime_error("the file was not written");
        std::fclose(pOut);
    };
    // The file has to exist before its size can be read, so one write runs ahead of the
    // comparison.
    write();
    std::FILE* pFile = std::fopen(sPath.c_str(), "rb");
    std::fseek(pFile, 0, SEEK_END);
    // After the seek to the end, ftell gives the file's size, so the bare write puts out exactly
    // as many bytes without any formatting.
    const std::string sText(static_cast<size_t>(std::ftell(pFile)), 'x');
    std::fclose(pFile);
    bench::Measurement_t measurement = bench::CompareTimes(
        write,
        [&] {
            std::FILE* pBare = std::fopen(sBarePath.c_str(), "w");
            std::fwrite(sText.data(), 1, sText.size(), pBare);
            std::fclose(pBare);
        },
        1, 5);
    // The division turns nanoseconds into milliseconds: 25,000,000 becomes 25.
    measurement.details.push_back({"frametiming_csv_108000_ms", measurement.flMeasured / 1e6});
    return measurement;
}

/// One replot of the GPU plot with the 2000 frames it keeps, against drawing its ten curves of
/// 2000 points with a painter into a picture of the same size.
BENCH_FIGURE(frametiming_replot_2000_vs_paint, 30) {
    // A widget needs a living QApplication. Declared first, it is also destroyed after the window.
    const std::unique_ptr<QApplication> pApplication = MakeApplication();
    CQVRFrameTimingWindow window;
    window.show();
    for (const vr::FrameTiming_t& frame : MakeFrames(CQVRFrameTimingWindow::k_nKeptFrames))
        window.AddFrame(frame);
    QCustomPlot* pPlot = window.GetGpuPlot();
    // With right alignment the first argument is the upper end of the axis: a last index of 2999
    // and 2000 frames give a range from 999 to 2999, so the kept frames fill the plot.
    pPlot->xAxis->setRange(window.GetLastFrameIndex(), CQVRFrameTimingWindow::k_nKeptFrames,
                           Qt::AlignRight);
    QImage picture(pPlot->size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<QPointF> points(CQVRFrameTimingWindow::k_nKeptFrames);
    // An immediate refresh repaints the widget within the call instead of queueing it for an event
    // loop, which does not run here.
    bench::Measurement_t measurement = bench::CompareTimes(
        [&] { pPlot->replot(QCustomPlot::rpImmediateRefresh); },
        [&] {
            picture.fill(Qt::black);
            QPainter painter(&picture);
            for (int nCurve = 0; nCurve < 10; ++nCurve) {
                // The points are spread over the full width, and the remainder keeps them inside
                // the height: point 3 of curve 1 has y = 21 + 13 = 34 in a picture taller than
                // that. The vector is refilled for each curve, so no allocation is timed.
                for (size_t i = 0; i < points.size(); ++i)
                    points[i] = QPointF(static_cast<double>(i) * picture.width() / points.size(),
                                        (i * 7 + nCurve * 13) % picture.height());
                painter.setPen(QColor(nCurve * 20, 200, 100));
                painter.drawPolyline(points.data(), static_cast<int>(points.size()));
            }
        },
        1, 11);
    measurement.details.push_back({"frametiming_replot_2000_ms", measurement.flMeasured / 1e6});
    return measurement;
}
