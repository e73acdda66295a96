#pragma once

#include "vrcommon/vrrenderer/ownedresource.h"
#include "vrcommon/vrrenderer/texturesize.h"

#include <atomic>

/// What the downsample and resolve passes share: one textured quad, drawn on an application's
/// device without disturbing its state. It writes red, green and blue, and leaves alpha alone
/// unless asked to write it too.
class CQuadPass {
public:
    /// pchName starts the pass's messages.
    explicit CQuadPass(const char* pchName, bool bWriteAlpha = false)
        : m_pchName(pchName), m_bWriteAlpha(bWriteAlpha) {}

    bool Init(IVRRenderer& renderer, uint32_t unConstantsSize);
    void Release();
    /// Null unless initialised.
    IVRRenderer* GetRenderer() const { return m_pRenderer; }

    /// The pixels that the bounds cover, rounded down. Null bounds cover everything.
    static TextureSize_t GetRegionSize(const vr::VRTextureBounds_t* pBounds, TextureSize_t size);

    /// These log why a texture is of no use. unLoggedErrors limits how often a missing shader view
    /// is reported.
    bool CheckSource(IVRRenderer::Texture* pSource, std::atomic<uint32_t>& unLoggedErrors) const;
    bool CheckDestination(IVRRenderer::Texture* pDestination) const;

    /// Whether the texture's 8-bit format is fixed as non-sRGB, so that a shader gets its
    /// gamma-encoded values as they are.
    bool IsLinearStored(IVRRenderer::Texture& texture) const;

    struct Job_t {
        EVertexShader eVertexShader;
        EPixelShader ePixelShader;
        const void* pConstants; ///< for slot 0 of both stages
        IVRRenderer::Texture* pSource;
        IVRRenderer::Texture* pDestination;
        TextureSize_t destinationSize;
        TextureSize_t outputSize; ///< of what is drawn, at the destination's top left
    };

    /// Draws the source's part within the bounds, which then say where it is in the destination.
    void Draw(const Job_t& job, vr::VRTextureBounds_t* pBounds);

private:
    struct Resources_t {
        COwnedVertexBuffer vertices;
        COwnedIndexBuffer indices;
        COwnedConstantBuffer constants;
        COwnedBlendState blendState;
        COwnedRasterizerState rasterizerState;
        COwnedDepthStencilState depthStencilState;
        COwnedSampler sampler;
    };

    const char* m_pchName;
    const bool m_bWriteAlpha;
    IVRRenderer* m_pRenderer = nullptr;
    Resources_t m_resources;
};
