#pragma once

#include "gpu/resource.h"
#include "os/nativewindow.h"

namespace gpu {

struct SwapChainDesc_t {
    os::NativeWindow_t window; ///< Must outlive the swap chain.
    uint32_t unWidth = 0;      ///< Of the back buffer, which is stretched to the window.
    uint32_t unHeight = 0;
    EFormat eFormat = EFormat::B8G8R8A8_UNorm;
    double flRefreshRate = 60.0; ///< In Hz; paces presents where the display does not.
};

/// Shows a back buffer in a window. It uses the immediate context, and belongs on its thread.
class GPU_API ISwapChain : public IDeviceChild {
public:
    virtual const SwapChainDesc_t& GetDesc() const = 0;

    /// A render target. It stays the same texture, and keeps its picture, until ResizeBuffers.
    virtual ITexture& GetBackBuffer() const = 0;

    /// Makes a new back buffer. Unknown keeps the format.
    virtual EResult ResizeBuffers(uint32_t unWidth, uint32_t unHeight,
                                  EFormat eFormat = EFormat::Unknown) = 0;

    /// Flushes and queues the picture, after waiting for the previous present. With an interval
    /// of one, a refresh shows one picture; with zero, presents are not paced. Ok, Occluded, or
    /// an error.
    virtual EResult Present(uint32_t unSyncInterval) = 0;

    /// What Present would answer, without presenting.
    virtual EResult TestPresent() = 0;
};

} // namespace gpu
