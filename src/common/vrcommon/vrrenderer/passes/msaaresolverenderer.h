#pragma once

#include "vrcommon/vrrenderer/passes/quadpass.h"

/// Resolves part of a multisampled texture with a shader, which unlike a plain resolve can crop,
/// flip and change the format. The renderer must outlive it, or its next Init or Release.
class CMsaaResolveRenderer {
public:
    bool Init(IVRRenderer& renderer);
    void Release();

    /// Resolves the part within the bounds (null: all) into the destination's top left corner, and
    /// rewrites the bounds to say where it is. False, with nothing changed, when that part is
    /// larger than maxOutputSize, which is the destination's size. Both textures are native.
    /// Without a destination it draws into the resolve texture; with neither it only answers
    /// whether it would draw.
    bool Draw(vr::VRTextureBounds_t* pBounds, TextureSize_t sourceSize, TextureSize_t maxOutputSize,
              void* pNativeSource, void* pNativeDestination, uint32_t unSampleCount,
              uint32_t unMipLevel = 0);

    /// Makes the resolve texture at least this large.
    void EnsureResolveTexture(TextureSize_t size);
    /// Makes it exactly this large.
    void SetResolveTextureSize(TextureSize_t size);

    /// An sRGB render target; null, and of size 0, until it is needed and after a failure.
    IVRRenderer::Texture* GetResolveTexture() const { return m_resolveTexture; }
    TextureSize_t GetResolveTextureSize() const;

private:
    CQuadPass m_pass{"CMsaaResolveRenderer"};
    COwnedTexture m_resolveTexture;
};
