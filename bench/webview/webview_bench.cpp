/*
 * Times how long a page's colour change takes to reach a texture, with a plain upload of the same
 * size as the yardstick. One offscreen page lives through all rounds of a measurement, and the
 * painter's count of copied frames marks the end of each round. Wall time feeds the comparison,
 * while processor time is summed beside it and added as a detail.
 */
#include "uploadfloor.h"

#include "support/figure.h"
#include "webshell/paint/offscreenpage/offscreenpage.h"

#include <gtk/gtk.h>
#include <sys/resource.h>

#include <stdexcept>

namespace {

constexpr int k_nRounds = 15;

// User plus system time of this process across its threads; child processes are left out. 1 s and
// 250000 µs give 1.25.
double GetCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

/// From a change of the whole page's colour to its copy in the overlay's texture, against the
/// bare machine filling a picture of that size and uploading it into a texture.
bench::Measurement_t MeasurePaintToOverlay(int32_t nWidth, int32_t nHeight) {
    support::COffscreenPage page("<body style='margin: 0; background: rgb(0, 0, 255)'>",
                                 {.nWidth = nWidth, .nHeight = nHeight, .flMaxFrameRate = 1000.0});
    COffscreenPainter& painter = page.GetPainter();
    // Waits for the first copy, so that loading the page stays out of the timed rounds.
    if (!page.RunUntil([&] { return painter.GetStatistics().ulFramesCopied > 0; }))
        throw std::runtime_error("The page never reached the texture");

    int nRound = 0;
    double flCpuSeconds = 0;
    const auto paint = [&] {
        // Read before the script runs, so that only a later copy can end the wait.
        const uint64_t ulFrames = painter.GetStatistics().ulFramesCopied;
        const double flCpuBefore = GetCpuSeconds();
        const int64_t nStart = os::GetTicks();
        // The page starts blue, so round 1 paints red, round 2 blue, and each round is a real
        // change.
        page.RunScript(std::string("document.body.style.background = '") +
                       (++nRound % 2 ? "rgb(255, 0, 0)'" : "rgb(0, 0, 255)'"));
        if (!page.RunUntil([&] { return painter.GetStatistics().ulFramesCopied > ulFrames; }))
            throw std::runtime_error("A change never reached the texture");
        const double flNanoseconds = static_cast<double>(os::GetTicks() - nStart);
        flCpuSeconds += GetCpuSeconds() - flCpuBefore;
        return flNanoseconds;
    };

    CUploadFloor upload(nWidth, nHeight);
    bench::Measurement_t measurement = bench::CompareInTurns(
        paint, [&] { return upload.Measure(); }, k_nRounds);
    // Seconds become milliseconds per round: 0.045 s over 15 rounds gives 3.
    measurement.details.push_back({"view_paint_" + std::to_string(nHeight) + "_cpu_ms_per_frame",
                                   flCpuSeconds * 1e3 / k_nRounds});
    return measurement;
}

} // namespace

BENCH_FIGURE(view_paint_1024x768_vs_upload, 100) {
    return MeasurePaintToOverlay(1024, 768);
}

BENCH_FIGURE(view_paint_1920x1080_vs_upload, 100) {
    return MeasurePaintToOverlay(1920, 1080);
}
