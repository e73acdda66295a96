#include "layerscope/window/cqlayerscope.h"
#include "layerscope/window/cqoverlayimage.h"
#include "support/figure.h"
#include "support/gpu/virtualdesktop.h"
#include "tandril/tandril_api.h"
#include "vrcommon/vrrenderer/d3d11/texturereadback.h"

#include <QApplication>
#include <QPainter>
#include <QTableWidget>

#include <stdexcept>
#include <vector>

using namespace vr;

namespace {

constexpr uint32_t k_unOverlaySize = 512; ///< Texels a side.
constexpr int k_nTicks = 20;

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
// viewer runs on a desktop of the bench's own.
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
    const bench::Measurement_t measurement = bench::CompareTimes(
        [&] {
            for (int i = 0; i < k_nTicks; ++i)
                image.OnOverlayRefreshTimeout();
        },
        [&] {
            for (int i = 0; i < k_nTicks; ++i) {
                ReadSubresource(*pTexture, 0, texels);
                const QImage picture(texels.data(), k_unOverlaySize, k_unOverlaySize,
                                     QImage::Format_RGBA8888);
                QPainter painter(&output);
                painter.drawImage(output.rect(), picture);
            }
        },
        k_nTicks);
    viewer.close();
    return measurement;
}
