#pragma once

#include "gpu/device.h"
#include "tandril/overlayview.h"

#include <QColor>
#include <QImage>
#include <QRectF>

#include <optional>

/// Draws a borrowed overlay texture into the picture that the image view shows: the texture's
/// bounds fitted into the output and centred, then moved by the pan and scaled by the zoom, over
/// the background colour. The texels are copied back from the GPU once per view.
class COverlayRenderer {
public:
    /// The output's size in pixels. False when there is no graphics device.
    bool Init(int nWidth, int nHeight);
    void Shutdown();
    bool IsInitialized() const { return m_pDevice != nullptr; }
    void Resize(int nWidth, int nHeight);

    /// For AcquireOverlayView: the device that the shared texture is opened on.
    const vr::NativeDevice_t* GetNativeDevice() const;

    /// Takes the view's texture, a shared handle (type 5); false for any other kind, or one that
    /// cannot be opened or read.
    bool TakeView(const vr::OverlayView_t& view);
    void DropTextures();

    void SetBackgroundColor(const QColor& color) { m_background = color; }
    void SetOpaque(bool bOpaque) { m_bOpaque = bOpaque; }
    /// Whether the texels hold linear values, which are encoded for the screen.
    void SetLinear(bool bLinear) { m_bLinear = bLinear; }
    /// Pan in output pixels, x to the right and y upwards.
    void SetPanAndZoom(double dPanX, double dPanY, float flZoom);

    /// Where the texture is drawn, in output pixels; nothing without a texture.
    std::optional<QRectF> GetPictureRect() const;

    const QImage& DrawFrame();

private:
    QImage ReadTexels(gpu::ITexture& texture) const;

    gpu::CRef<gpu::IDevice> m_pDevice;
    vr::NativeDevice_t m_nativeDevice{};
    QImage m_output;
    QImage m_texels;
    QRectF m_source; ///< The texture's bounds, in texels.
    QColor m_background{51, 51, 51};
    bool m_bOpaque = false;
    bool m_bLinear = false;
    double m_dPanX = 0;
    double m_dPanY = 0;
    float m_flZoom = 1;
};
