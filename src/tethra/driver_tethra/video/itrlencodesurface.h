#pragma once

#include "tandril/driverdirect.h"

#include <cstdint>

namespace gpu {
class ITexture;
} // namespace gpu

/// A swap texture of the compositor as the encode surface keeps it; opaque to the headset.
struct TRLSwapTextureEntry_t;

/// What the streamed headset's frame path asks of its graphics side: composing the
/// compositor's layers into the encode target, and the target itself. Present and PostPresent
/// call these on the compositor's present thread, in this order within a frame.
class ITRLEncodeSurface {
public:
    /// Takes the compositor's sync texture (key 0, at most 100 ms) before its textures are read.
    virtual void AcquireSync(vr::SharedTextureHandle_t ulSyncTexture) = 0;
    /// Flushes the context and gives the sync texture back.
    virtual void ReleaseSync() = 0;
    /// True while the GPU has yet to finish the frame before the one last given back: a frame
    /// drawn now would wait behind two others.
    virtual bool IsGpuBehind() = 0;
    virtual void GetTextureSize(const TRLSwapTextureEntry_t& entry, uint32_t& unWidth,
                                uint32_t& unHeight) = 0;
    /// Draws one layer into the encode target. The entries are this layer's eyes 0 and 1, then
    /// the first layer's; false ends the frame.
    virtual bool RenderLayer(uint32_t unLayer, bool bPrimary,
                             const TRLSwapTextureEntry_t* const (&entries)[4]) = 0;
    /// Unbinds the render targets after the last layer.
    virtual void ClearRenderState() = 0;
    /// The texture handed to the encoder; null until the target exists.
    virtual gpu::ITexture* GetEncodeTexture() = 0;
    /// Makes the target, views and programs fit the current size, bit depth and layout.
    virtual void UpdateEncodeTarget() = 0;
    /// The encoder's layout mode as the programs' variant.
    virtual void SetShaderVariant(int32_t nLayoutMode) = 0;
    virtual void CreateEncodeTextures() = 0;
    /// The GPU maker's periodic task, every 1.5 s; its result.
    virtual int32_t PeriodicGpuTask() = 0;

protected:
    ~ITRLEncodeSurface() = default;
};
