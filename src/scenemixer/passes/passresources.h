#pragma once

#include "scenemixer/passes/passsupport.h"
#include "scenemixer/passes/pipelinestates.h"
#include "scenemixer/passes/shaderconstants.h"
#include "scenemixer/passes/sharedmeshes.h"

/// The states, textures, buffers and meshes that belong to no single pass.
class CPassResources {
public:
    explicit CPassResources(IVRRenderer& passRenderer) : renderer(passRenderer) {}

    vr::EVRInitError Init();

    /// A premultiplied draw of MeshVertex_t vertices, in one colour or times a texture.
    DrawDesc DescribeGeometry(bool bTextured) const;
    /// Draws with the constants in the first buffer, and a sampler for the inverse distortion.
    void DrawWithView(DrawDesc draw, const WVPConstants_t& constants, const char* pchName) const;
    /// Makes a pass's own constant buffer at its first use: whether it is there.
    bool MakeConstantBufferOnce(COwnedConstantBuffer& buffer, uint32_t unSize,
                                const char* pchOwner) const;
    /// Blends a linear, premultiplied colour over the whole viewport of an sRGB target.
    void DrawCover(const vr::HmdColor_t& color) const;

    IVRRenderer& renderer;
    CPipelineStates states;
    SharedMeshes_t meshes;

    COwnedTexture transparentBlack;
    COwnedTexture white;
    COwnedTexture tenPercentGrey;
    COwnedTexture circleFade; ///< From white in the middle to nothing at the inscribed circle.

    COwnedConstantBuffer genericConstants;
    COwnedConstantBuffer overlayConstants;
    COwnedConstantBuffer wvpConstants;
    COwnedConstantBuffer panelMaskConstants;

    std::array<COwnedTexture, 2> blurTextures; ///< Ping and pong.
    /// Ping's and pong's level 0, then their level 1, and so on to ping's level 7.
    std::array<COwnedTexture, 15> blurMipViews;

private:
    void CreateUtilityTextures();
    vr::EVRInitError CreateConstantBuffers();
    vr::EVRInitError CreateBlurChain();
};
