#include "layerscope/window/cqlayerscope.h"
#include "layerscope/window/cqoverlayimage.h"
#include "support/figure.h"
#include "support/gpu/virtualdesktop.h"
#include "support/processes.h"
#include "tandril/tandril_api.h"
#include "vrcommon/vrrenderer/d3d11/texturereadback.h"
#include "vrcore/process.h"

#include <QApplication>
#include <QPainter>
#include <QTableWidget>

#include <stdexcept>
#include <vector>

using namespace vr;

namespace {

constexpr uint32_t k_unOverlaySize = 512; ///< Texels a side.
constexpr int k_nTicks = 20;
constexpr int k_nRounds = 7;

/// Runs the window's events until the condition holds; throws after ten seconds, or at once
/// when a dialog came meanwhile.
template <typename Condition>
void WaitWithEvents(Condition condition, const char* pchWhat) {
    const os::CDeadline deadline{std::chrono::seconds(10)};
    while (!condition()) {
        bench::ThrowIfFailed();
        if (deadline.HasPassed())
            throw std::runtime_error(pchWhat);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

} // namespace

// One refresh of the overlay viewer's picture, as its 16 ms timer makes it: the overlay's view
// taken afresh, its texels read back and drawn. The floor reads the same texture back and paints
// it into a picture of the same size. The viewer's renderer presents into its window, so the
// viewer runs on a desktop of the bench's own. Each present shows at a refresh of its own, so
// refreshes one after the other take a refresh each, whatever they draw: the processor time of
// the same refreshes, the software GPU's threads with it, against the floor's, is a detail.
BENCH_FIGURE(layerscope_tick, 4) {
    const support::CVirtualDesktop desktop(folders);
    folders.SetVariable("QT_QPA_PLATFORM", "xcb");
    int nArgc = 1;
    char rchProgram[] = "layerscope";
    char* rgpchArgv[] = {rchProgram, nullptr};
    QApplication application(nArgc, rgpchArgv);
    CQLayerscope viewer;

    const gpu::CRef<gpu::IDevice> pDevice = gpu::CreateDevice();
    const gpu::CRef<gpu::ITexture> pTexture =
        pDevice->CreateTexture({.unWidth = k_unOverlaySize,
                                .unHeight = k_unOverlaySize,
                                .eFormat = gpu::EFormat::R8G8B8A8_UNorm,
                                .unBindFlags = gpu::Bind_RenderTarget | gpu::Bind_ShaderResource});
    pDevice->GetImmediateContext().ClearRenderTarget(*pDevice->CreateRenderTargetView(*pTexture),
                                                     {0.2f, 0.5f, 0.8f, 1});
    const Texture_t texture{static_cast<gpu::IObject*>(pTexture.Get()), TextureType_DirectX,
                            ColorSpace_Auto};
    VROverlayHandle_t ulOverlay = 0;
    if (!VROverlay() || VROverlay()->CreateOverlay("bench.viewed", "Viewed", &ulOverlay) ||
        VROverlay()->SetOverlayTexture(ulOverlay, &texture) || VROverlay()->ShowOverlay(ulOverlay))
        throw std::runtime_error("The overlay could not be made");

    WaitWithEvents([&] { return viewer.FindEntry(ulOverlay) != nullptr; }, "No row came");
    QTableWidget& table = *viewer.findChild<QTableWidget*>("overlayTable");
    for (int nRow = 0; nRow < table.rowCount(); ++nRow) {
        if (table.item(nRow, 0)->data(Qt::UserRole).toULongLong() == ulOverlay)
            table.selectRow(nRow);
    }
    CQOverlayImage& image = *viewer.findChild<CQOverlayImage*>();
    WaitWithEvents([&] { return image.GetShownOverlay() == ulOverlay; }, "It was not shown");

    std::vector<uint8_t> texels(size_t{k_unOverlaySize} * k_unOverlaySize * 4);
    QImage output(image.size(), QImage::Format_RGB32);
    const auto ticks = [&] {
        for (int i = 0; i < k_nTicks; ++i)
            image.OnOverlayRefreshTimeout();
    };
    const auto floor = [&] {
        for (int i = 0; i < k_nTicks; ++i) {
            ReadSubresource(*pTexture, 0, texels);
            const QImage picture(texels.data(), k_unOverlaySize, k_unOverlaySize,
                                 QImage::Format_RGBA8888);
            QPainter painter(&output);
            painter.drawImage(output.rect(), picture);
        }
    };
    bench::Measurement_t measurement = bench::CompareTimes(ticks, floor, k_nTicks);
    const auto processorTime = [&](const std::function<void()>& work) {
        const uint32_t unProcessId = ProcessGetCurrentId();
        const double flStart = bench::GetProcessorSeconds(unProcessId);
        work();
        return (bench::GetProcessorSeconds(unProcessId) - flStart) * 1e9 / k_nTicks;
    };
    const bench::Measurement_t processor = bench::CompareInTurns(
        [&] { return processorTime(ticks); }, [&] { return processorTime(floor); }, k_nRounds);
    measurement.details = {{"layerscope_tick_processor", processor.flMeasured / processor.flFloor},
                           {"layerscope_tick_processor_ns", processor.flMeasured},
                           {"layerscope_tick_processor_floor_ns", processor.flFloor}};
    viewer.close();
    return measurement;
}
