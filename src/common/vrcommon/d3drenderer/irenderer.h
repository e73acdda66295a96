#pragma once

// What a headset picture renderer offers. The order of the operations is the interface's
// layout and stays as it is. Every call after Init comes either from the owner's render thread or
// under the lock that the owner holds for it.

#include "tandril/overlayview.h"
#include "tandril/textures.h"

#include <cstdint>
#include <memory>

class IRenderer {
public:
    virtual ~IRenderer() = default;

    /// The window is an X11 window id. False when already initialised, without a window, or when
    /// any step of the start fails.
    virtual bool Init(int32_t nWidth, int32_t nHeight, uint64_t ulWindow) = 0;
    /// Shows the view's texture over that pixel rectangle of the window (origin top left, y
    /// downwards). On failure the previous picture stays.
    virtual bool SetOverlayViewRect(int32_t, int32_t, int32_t, int32_t, const vr::OverlayView_t*) {
        return false;
    }
    /// Shows the view's texture fitted into the window and centred, then panned and zoomed.
    virtual bool SetOverlayView(const vr::OverlayView_t* pView) = 0;
    /// Releases every texture opened so far.
    virtual void ClearTextureCache() = 0;
    /// Where the fitted picture lies, in window pixels; false without sizes. Any may be null.
    virtual bool GetImageRect(float* pflX, float* pflY, float* pflWidth, float* pflHeight) = 0;
    virtual bool IsInitialized() = 0;
    virtual void Shutdown() = 0;
    /// False only when not initialised.
    virtual bool Render() = 0;
    /// Pan in pixels and zoom, applied at the next Render.
    virtual void SetTransform(float flOffsetX, float flOffsetY, float flScale) = 0;
    /// 0 to 255 each, sRGB.
    virtual void SetClearColor(int32_t nRed, int32_t nGreen, int32_t nBlue) = 0;
    /// The picture is drawn without blending.
    virtual void SetOpaque(bool bOpaque) = 0;
    /// The picture's texels hold linear values.
    virtual void SetLinear(bool bLinear) = 0;
    /// What the overlay view interface opens the shared picture for; valid while initialised.
    virtual vr::NativeDevice_t* GetNativeDevice() = 0;
    virtual bool Resize(int32_t, int32_t) { return false; }
    /// Presents a frame of one colour, with no picture.
    virtual void Clear(float, float, float, float) {}
    /// A picture drawn over the headset's: rows of R, G, B, A bytes, premultiplied, top first.
    virtual void SetOverlayImage(uint32_t, uint32_t, const void*) {}
    virtual void SetOverlayImageRect(int32_t, int32_t, int32_t, int32_t, float) {}
};

/// A renderer that draws nothing yet; not initialised.
std::unique_ptr<IRenderer> CreateD3DRenderer();
