#include "support/figure.h"
#include "webshell/paint/offscreenpage/offscreenpage.h"

#include <gtk/gtk.h>
#include <sys/resource.h>

#include <stdexcept>

namespace {

constexpr int k_nRounds = 15;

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
    if (!page.RunUntil([&] { return painter.GetStatistics().ulFramesCopied > 0; }))
        throw std::runtime_error("The page never reached the texture");

    int nRound = 0;
    double flCpuSeconds = 0;
    const auto paint = [&] {
        const uint64_t ulFrames = painter.GetStatistics().ulFramesCopied;
        const double flCpuBefore = GetCpuSeconds();
        const int64_t nStart = os::GetTicks();
        page.RunScript(std::string("document.body.style.background = '") +
                       (++nRound % 2 ? "rgb(255, 0, 0)'" : "rgb(0, 0, 255)'"));
        if (!page.RunUntil([&] { return painter.GetStatistics().ulFramesCopied > ulFrames; }))
            throw std::runtime_error("A change never reached the texture");
        const double flNanoseconds = static_cast<double>(os::GetTicks() - nStart);
        flCpuSeconds += GetCpuSeconds() - flCpuBefore;
        return flNanoseconds;
    };

    gpu::CRef<gpu::IDevice> pDevice = gpu::CreateDevice();
    gpu::CRef<gpu::ITexture> pTexture =
        pDevice->CreateTexture({.unWidth = static_cast<uint32_t>(nWidth),
                                .unHeight = static_cast<uint32_t>(nHeight),
                                .eFormat = gpu::EFormat::B8G8R8A8_UNorm,
                                .unBindFlags = gpu::Bind_ShaderResource});
    cairo_surface_t* pSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, nWidth, nHeight);
    const auto upload = [&] {
        const int64_t nStart = os::GetTicks();
        cairo_t* pCairo = cairo_create(pSurface);
        cairo_set_source_rgb(pCairo, nRound % 2, 0, 1 - nRound % 2);
        cairo_paint(pCairo);
        cairo_destroy(pCairo);
        cairo_surface_flush(pSurface);
        pDevice->GetImmediateContext().UpdateTexture(
            *pTexture, 0, nullptr, cairo_image_surface_get_data(pSurface),
            static_cast<uint32_t>(cairo_image_surface_get_stride(pSurface)));
        pDevice->GetImmediateContext().Flush();
        return static_cast<double>(os::GetTicks() - nStart);
    };

    bench::Measurement_t measurement = bench::CompareInTurns(paint, upload, k_nRounds);
    cairo_surface_destroy(pSurface);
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
