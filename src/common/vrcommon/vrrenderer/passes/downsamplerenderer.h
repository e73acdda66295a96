#pragma once

#include "vrcommon/vrrenderer/passes/quadpass.h"

/// Shrinks part of a submitted texture with a filtering shader. The renderer must outlive it, or
/// its next Init or Release.
class CDownsampleRenderer {
public:
    /// A native texture, which the pass wraps for the call, or one of the renderer's own.
    struct TextureArgument_t {
        void* pNative = nullptr;
        IVRRenderer::Texture* pTexture = nullptr;

        explicit operator bool() const { return pNative || pTexture; }
    };

    /// An image with alpha of its own, such as an overlay's, has it shrunk too.
    explicit CDownsampleRenderer(bool bWriteAlpha = false)
        : m_pass("CDownsampleRenderer", bWriteAlpha) {}

    bool Init(IVRRenderer& renderer);
    void Release() { m_pass.Release(); }

    /// Whether the part within the bounds is larger than the output in either direction, and the
    /// output fits the destination. Null bounds mean the whole source.
    bool WouldDraw(const vr::VRTextureBounds_t* pBounds, TextureSize_t sourceSize,
                   TextureSize_t destinationSize, TextureSize_t outputSize) const;

    /// Draws that part at outputSize into the destination's top left corner, and rewrites the
    /// bounds to say so. With neither texture it only answers as WouldDraw does. A failure changes
    /// nothing. unMipLevel is the one that a native source is imported with.
    bool Draw(vr::VRTextureBounds_t* pBounds, TextureSize_t sourceSize,
              TextureSize_t destinationSize, TextureSize_t outputSize, TextureArgument_t source,
              TextureArgument_t destination, uint32_t unMipLevel = 0);

private:
    COwnedTexture Import(TextureArgument_t& argument, uint32_t unMipLevel);

    CQuadPass m_pass;
};
