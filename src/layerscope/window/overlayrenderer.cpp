/*
 * Turns a shared overlay texture into a QImage and paints it into an output image on the CPU. Init
 * provides the device, TakeView opens the texture, reads its texels back and keeps them with the
 * source rectangle, and DrawFrame paints that copy as often as needed without touching the GPU.
 * GetPictureRect holds the placement, so a caller that maps points to the picture gets the same
 * rectangle that DrawFrame uses.
 */
#include "layerscope/window/overlayrenderer.h"

#include "vrcommon/vrrenderer/d3d11/texturereadback.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

/// Encodes linear values for the screen.
const std::array<uint8_t, 256>& GetLinearToSrgbTable() {
    // Built on the first call and shared afterwards. Linear 128 becomes 188, and 1 already becomes
    // 13; only entry 0 falls in the straight part of the curve.
    static const std::array<uint8_t, 256> s_table = [] {
        std::array<uint8_t, 256> table{};
        for (size_t i = 0; i < table.size(); ++i) {
            const double dLinear = i / 255.0;
            const double dEncoded =
                dLinear <= 0.0031308 ? dLinear * 12.92 : 1.055 * std::pow(dLinear, 1 / 2.4) - 0.055;
            table[i] = static_cast<uint8_t>(std::lround(std::clamp(dEncoded, 0.0, 1.0) * 255));
        }
        return table;
    }();
    return s_table;
}

/// The image format that holds the texels as they are, or Invalid.
QImage::Format GetImageFormat(gpu::EFormat eFormat) {
    const gpu::FormatInfo_t* pInfo = gpu::GetFormatInfo(eFormat);
    if (!pInfo)
        return QImage::Format_Invalid;
    // Format_ARGB32 and Format_RGB32 are native 32-bit words, which lie in memory as B, G, R, A on
    // a little-endian machine; Format_RGBA8888 is defined by byte order instead.
    switch (pInfo->eFamily) {
    case gpu::EFormat::R8G8B8A8_Typeless:
        return QImage::Format_RGBA8888;
    case gpu::EFormat::B8G8R8A8_Typeless:
        return QImage::Format_ARGB32;
    case gpu::EFormat::B8G8R8X8_Typeless:
        return QImage::Format_RGB32;
    default:
        return QImage::Format_Invalid;
    }
}

} // namespace

bool COverlayRenderer::Init(int nWidth, int nHeight) {
    // A device from an earlier Init is kept, and then only the output changes.
    if (!m_pDevice)
        m_pDevice = gpu::CreateDevice();
    if (!m_pDevice)
        return false;
    // Holds a plain pointer without a reference of its own; GetNativeDevice therefore returns null
    // once m_pDevice is gone.
    m_nativeDevice = {m_pDevice.Get(), vr::TextureType_DirectX};
    Resize(nWidth, nHeight);
    return true;
}

void COverlayRenderer::Shutdown() {
    DropTextures();
    m_output = QImage();
    m_pDevice = nullptr;
}

void COverlayRenderer::Resize(int nWidth, int nHeight) {
    // A QImage with a zero side is null, so a collapsed widget still gets one pixel.
    m_output = QImage(std::max(nWidth, 1), std::max(nHeight, 1), QImage::Format_RGB32);
}

const vr::NativeDevice_t* COverlayRenderer::GetNativeDevice() const {
    return m_pDevice ? &m_nativeDevice : nullptr;
}

bool COverlayRenderer::TakeView(const vr::OverlayView_t& view) {
    if (!m_pDevice || view.texture.eType != vr::TextureType_DXGISharedHandle)
        return false;
    // The pointer field carries the handle's value and is never dereferenced.
    const auto hShared =
        static_cast<gpu::SharedHandle_t>(reinterpret_cast<uintptr_t>(view.texture.pHandle));
    const gpu::CRef<gpu::ITexture> pTexture = m_pDevice->OpenSharedTexture(hShared);
    QImage texels = pTexture ? ReadTexels(*pTexture) : QImage();
    if (texels.isNull())
        return false;
    // Replaced only after a full read, so a failed call leaves the earlier picture in place.
    m_texels = std::move(texels);
    const QSizeF size = m_texels.size();
    // Flipped bounds would give a negative size, which isEmpty() in GetPictureRect counts as
    // nothing to draw; normalized() makes it positive.
    m_source = QRectF(view.bounds.uMin * size.width(), view.bounds.vMin * size.height(),
                      (view.bounds.uMax - view.bounds.uMin) * size.width(),
                      (view.bounds.vMax - view.bounds.vMin) * size.height())
                   .normalized();
    return true;
}

QImage COverlayRenderer::ReadTexels(gpu::ITexture& texture) const {
    const gpu::TextureDesc_t& desc = texture.GetDesc();
    const QImage::Format eFormat = GetImageFormat(desc.eFormat);
    if (eFormat == QImage::Format_Invalid)
        return {};
    QImage image(static_cast<int>(desc.unWidth), static_cast<int>(desc.unHeight), eFormat);
    std::vector<uint8_t> texels(
        gpu::GetPackedPitch(desc.eFormat, desc.unWidth, desc.unHeight).ulSlice);
    if (!ReadSubresource(texture, 0, texels))
        return {};
    // The formats accepted above all have four bytes per texel, so a row of 1920 takes 7680 bytes.
    const size_t unRow = size_t{desc.unWidth} * 4;
    for (int y = 0; y < image.height(); ++y)
        std::copy_n(&texels[y * unRow], unRow, image.scanLine(y));
    // Both switches act while reading, so a change shows from the next TakeView on.
    if (m_bLinear) {
        const auto& table = GetLinearToSrgbTable();
        for (int y = 0; y < image.height(); ++y) {
            uint8_t* pRow = image.scanLine(y);
            // The fourth byte of every format here is alpha, or unused.
            for (size_t i = 0; i < unRow; ++i) {
                if (i % 4 != 3)
                    pRow[i] = table[pRow[i]];
            }
        }
    }
    // Without alpha, DrawFrame covers the background fully where it would otherwise blend with it.
    if (m_bOpaque)
        image = image.convertToFormat(QImage::Format_RGB32);
    return image;
}

void COverlayRenderer::DropTextures() {
    m_texels = QImage();
    m_source = {};
}

void COverlayRenderer::SetPanAndZoom(double dPanX, double dPanY, float flZoom) {
    m_dPanX = dPanX;
    m_dPanY = dPanY;
    m_flZoom = flZoom;
}

std::optional<QRectF> COverlayRenderer::GetPictureRect() const {
    if (m_texels.isNull() || m_source.isEmpty() || m_output.isNull())
        return std::nullopt;
    // The smaller ratio keeps the whole source visible: 1600x900 in an 800x600 output fits at 0.5,
    // giving 800x450 with its top at 75. Zoom 2 then doubles it around the same centre, with its
    // left edge at -400.
    const double dFit =
        std::min(m_output.width() / m_source.width(), m_output.height() / m_source.height());
    const QSizeF size = m_source.size() * dFit * m_flZoom;
    // Pan y points up and image rows run down, hence the minus.
    const QPointF centre(m_output.width() / 2.0 + m_dPanX, m_output.height() / 2.0 - m_dPanY);
    return QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size);
}

const QImage& COverlayRenderer::DrawFrame() {
    if (m_output.isNull())
        return m_output;
    // The picture may leave parts of the output uncovered or be translucent, so each frame starts
    // from the plain background.
    m_output.fill(m_background.rgb());
    if (const std::optional<QRectF> target = GetPictureRect()) {
        QPainter painter(&m_output);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(*target, m_texels, m_source);
    }
    return m_output;
}
