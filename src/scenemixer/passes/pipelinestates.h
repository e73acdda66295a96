#pragma once

#include "tandril/initerror.h"
#include "vrcommon/vrrenderer/ownedresource.h"

enum class ERasterizer { Default, CullBack, CullFront, Wireframe, Count };

enum class ESampler {
    BilinearClamp,
    TrilinearClamp,
    BilinearBorder,
    NearestBorder,
    Aniso,
    SecondAniso,
    AnisoWrap,
    Overlay,
    OverlayMaxLod0,
    OverlayMaxLod1,
    OverlayMaxLod2,
    NearestClamp,
    NearestWrap,
    Panorama,
    PanoramaBilinear,
    Font,
    Count
};

/// "KeepAlpha" leaves the target's alpha as it is.
enum class EBlend {
    Opaque,
    WriteNothing,
    MipDebug0,
    MipDebug1,
    Premultiplied,
    Add,
    PremultipliedKeepAlpha,
    Alpha,
    AlphaKeepAlpha,
    AlphaOver, ///< Straight alpha onto a premultiplied target.
    AlphaOverKeepAlpha,
    MaskRed, ///< Darkens one colour by the source's alpha, as do the next two.
    MaskGreen,
    MaskBlue,
    Count
};

enum class EDepthTest { TestAndWrite, TestOnly, Off, Count };

/// The fixed-function states that the passes choose from.
class CPipelineStates {
public:
    vr::EVRInitError Init(IVRRenderer& renderer);

    IVRRenderer::RasterizerState* operator[](ERasterizer e) const {
        return m_rasterizers[size_t(e)];
    }
    IVRRenderer::Sampler* operator[](ESampler e) const { return m_samplers[size_t(e)]; }
    IVRRenderer::BlendState* operator[](EBlend e) const { return m_blends[size_t(e)]; }
    IVRRenderer::DepthStencilState* operator[](EDepthTest e) const {
        return m_depthTests[size_t(e)];
    }

    /// A draw of triangles with both sides, still without shaders and resources.
    DrawDesc Describe(EBlend eBlend, EDepthTest eDepthTest = EDepthTest::Off) const {
        return {.pBlendState = (*this)[eBlend],
                .pRasterizerState = (*this)[ERasterizer::Default],
                .pDepthStencilState = (*this)[eDepthTest]};
    }

private:
    std::array<COwnedRasterizerState, size_t(ERasterizer::Count)> m_rasterizers;
    std::array<COwnedSampler, size_t(ESampler::Count)> m_samplers;
    std::array<COwnedBlendState, size_t(EBlend::Count)> m_blends;
    std::array<COwnedDepthStencilState, size_t(EDepthTest::Count)> m_depthTests;
};
