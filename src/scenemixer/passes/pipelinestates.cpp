/*
 * Creates the fixed-function states up front from four constant tables, so that passes only have
 * to look them up. A row's position is the value of its enumerator: CreateAll stores row i at
 * index i, and the lookup operators index the arrays by enumerator. Init goes through the tables
 * in turn and stops at the first state that can't be made, returning the error in that row. Later
 * entries then stay empty, so lookups count on an Init that succeeded.
 */
#include "scenemixer/passes/pipelinestates.h"

#include "scenemixer/passes/passsupport.h"

using namespace vr;

namespace {

/// The tables are in the order of their enumerations.
template <class TDesc>
struct Row_t {
    // Whatever a row leaves out keeps the default of the description's type.
    TDesc desc;
    // What Init returns if this row's state can't be created.
    EVRInitError eError;
    const char* pchName; ///< As in the failure's message.
};

// A new state needs its row and its enumerator at the same position. A missing row doesn't
// compile, because CreateAll wants table and array to be of one length, but two swapped rows would
// go unnoticed.
constexpr Row_t<RasterizerDesc> k_rasterizers[] = {
    {{}, VRInitError_Compositor_CreateRasterizerState, "rasterizer state"},
    {{CullMode_Back, FrontFace_CounterClockwise},
     VRInitError_Compositor_CreateRasterizerState,
     "rasterizer state for backface culling"},
    {{CullMode_Front, FrontFace_CounterClockwise},
     VRInitError_Compositor_CreateRasterizerState,
     "rasterizer state for frontface culling"},
    {{.eFillMode = FillMode_Wireframe},
     VRInitError_Compositor_CreateWireframeRasterizerState,
     "wireframe rasterizer state"},
};

constexpr EAddressMode k_eWrap = AddressMode_Wrap;
constexpr EAddressMode k_eBorder = AddressMode_Border;
constexpr EVRInitError k_eOverlaySampler = VRInitError_Compositor_CreateOverlaySamplerState;

// Rows without address modes clamp. Those that give just one, such as the panorama's, wrap in the
// first direction and clamp in the other. A maximum LOD of 0 holds sampling to the full-size
// level, and one of 1 or 2 lets it go that many levels down.
constexpr Row_t<SamplerDesc> k_samplers[] = {
    {{Filter_Linear}, VRInitError_Compositor_CreateSamplerState, "bilinear clamp sampler state"},
    {{Filter_Trilinear},
     VRInitError_Compositor_CreateSamplerState,
     "trilinear clamp sampler state"},
    {{Filter_Linear, k_eBorder, k_eBorder},
     VRInitError_Compositor_CreateClampToBorderSamplerState,
     "clamp to border sampler state"},
    {{Filter_Point, k_eBorder, k_eBorder},
     VRInitError_Compositor_CreateClampToBorderSamplerState,
     "nearest clamp to border sampler state"},
    {{Filter_Anisotropic, k_eBorder, k_eBorder},
     VRInitError_Compositor_CreateAnisoSamplerState,
     "aniso sampler state"},
    {{Filter_Anisotropic, k_eBorder, k_eBorder},
     VRInitError_Compositor_CreateAnisoSamplerState,
     "aniso sampler state"},
    {{Filter_Anisotropic, k_eWrap, k_eWrap}, k_eOverlaySampler, "wrapped aniso sampler state"},
    {{Filter_Anisotropic}, k_eOverlaySampler, "overlay sampler state"},
    {{.eFilter = Filter_Anisotropic, .flMaxLOD = 0},
     k_eOverlaySampler,
     "overlay maxlod=0 sampler state"},
    {{.eFilter = Filter_Anisotropic, .flMaxLOD = 1},
     k_eOverlaySampler,
     "overlay maxlod=1 sampler state"},
    {{.eFilter = Filter_Anisotropic, .flMaxLOD = 2},
     k_eOverlaySampler,
     "overlay maxlod=2 sampler state"},
    {{Filter_Point}, k_eOverlaySampler, "nearest clamped sampler state"},
    {{Filter_Point, k_eWrap}, k_eOverlaySampler, "nearest wrapped sampler state"},
    {{Filter_Anisotropic, k_eWrap},
     VRInitError_Compositor_CreatePanoramaSamplerState,
     "panorama sampler state"},
    {{Filter_Linear, k_eWrap},
     VRInitError_Compositor_CreatePanoramaSamplerState,
     "panorama sampler state"},
    {{Filter_Point}, VRInitError_Compositor_CreateFontSamplerState, "font sampler state"},
};

/// The source, times these factors, over the target.
constexpr BlendDesc Over(EBlendFactor eColor, EBlendFactor eAlpha,
                         EColorWriteMask eMask = ColorWriteMask_All) {
    // The target is always scaled by one minus the source's alpha; the factors decide how the
    // source comes in. With SrcAlpha, a source of 0.8 at alpha 0.25 over 0.4 gives 0.8 * 0.25 +
    // 0.4 * 0.75 = 0.5. With One, the source must already be multiplied, here to 0.2, for the same
    // result.
    return {true, eColor, BlendFactor_InvSrcAlpha, eAlpha, BlendFactor_InvSrcAlpha, eMask};
}

// Leaves the colour target untouched, while the depth state still decides about testing and
// writing depth.
constexpr BlendDesc k_writeNothing{.eWriteMask = ColorWriteMask_None};
constexpr EBlendFactor k_eZero = BlendFactor_Zero;
constexpr EBlendFactor k_eOne = BlendFactor_One;
constexpr EBlendFactor k_eAlpha = BlendFactor_SrcAlpha;
constexpr EVRInitError k_eNoBlend = VRInitError_Compositor_CreateNoBlendState;
constexpr EVRInitError k_eBlend = VRInitError_Compositor_CreateBlendState;
constexpr EVRInitError k_eAlphaBlend = VRInitError_Compositor_CreateAlphaBlendState;

// The alpha factor is what sets AlphaOver apart from Alpha. For a source alpha of 0.25 on an
// opaque target, One gives 0.25 + 0.75 = 1, so the target stays opaque, while SrcAlpha gives
// 0.0625 + 0.75 = 0.8125. The mask rows take nothing from the source's colour: they only scale
// their one channel of the target by one minus the source's alpha.
constexpr Row_t<BlendDesc> k_blends[] = {
    {{}, k_eNoBlend, "default blend state"},
    {k_writeNothing, k_eNoBlend, "blend state (NoBelendingMaskNone)"},
    {k_writeNothing, k_eNoBlend, "blend state (mipdebug0)"},
    {k_writeNothing, k_eNoBlend, "blend state (mipdebug1)"},
    {Over(k_eOne, k_eOne), k_eBlend, "blend state"},
    {{true, k_eOne, k_eOne, k_eOne, k_eOne}, k_eBlend, "blend state add"},
    {Over(k_eOne, k_eOne, ColorWriteMask_RGB), k_eBlend, "blend state no alpha write"},
    {Over(k_eAlpha, k_eAlpha), k_eAlphaBlend, "alpha blend state"},
    {Over(k_eAlpha, k_eAlpha, ColorWriteMask_RGB), k_eAlphaBlend, "alpha blend state"},
    {Over(k_eAlpha, k_eOne), k_eAlphaBlend, "alpha blend state"},
    {Over(k_eAlpha, k_eOne, ColorWriteMask_RGB), k_eAlphaBlend, "alpha blend state"},
    {Over(k_eZero, k_eZero, ColorWriteMask_R), VRInitError_Compositor_CreateBlendStateMaskR,
     "blend state"},
    {Over(k_eZero, k_eZero, ColorWriteMask_G), VRInitError_Compositor_CreateBlendStateMaskG,
     "blend state"},
    {Over(k_eZero, k_eZero, ColorWriteMask_B), VRInitError_Compositor_CreateBlendStateMaskB,
     "blend state"},
};

// The first flag turns on the test, the second the writing of depth.
constexpr Row_t<DepthStencilDesc> k_depthTests[] = {
    {{true, true},
     VRInitError_Compositor_CreateDepthStencilState,
     "depth stencil state (compositor)"},
    {{true, false},
     VRInitError_Compositor_CreateDepthStencilStateNoWrite,
     "depth stencil state nowrite (compositor)"},
    {{false, false},
     VRInitError_Compositor_CreateDepthStencilStateNoDepth,
     "depth stencil state no depth test (compositor)"},
};

// The row count is deduced from both the table and the array, so the two can't differ. Create is
// the renderer's member function for this kind of state.
template <class TOwned, class TDesc, size_t unCount>
EVRInitError CreateAll(IVRRenderer& renderer, auto Create, const Row_t<TDesc> (&rows)[unCount],
                       std::array<TOwned, unCount>& states) {
    for (size_t i = 0; i < unCount; ++i) {
        // The array takes ownership at once, so states made before a failure are still released
        // with the object.
        states[i] = {renderer, (renderer.*Create)(rows[i].desc)};
        if (!states[i])
            return FailInit(rows[i].eError, "Failed to create %s!\n", rows[i].pchName);
    }
    return VRInitError_None;
}

} // namespace

EVRInitError CPipelineStates::Init(IVRRenderer& renderer) {
    if (const auto eError =
            CreateAll(renderer, &IVRRenderer::CreateRasterizerState, k_rasterizers, m_rasterizers))
        return eError;
    LogInfo("Creating samplers\n");
    if (const auto eError =
            CreateAll(renderer, &IVRRenderer::CreateSampler, k_samplers, m_samplers))
        return eError;
    if (const auto eError = CreateAll(renderer, &IVRRenderer::CreateBlendState, k_blends, m_blends))
        return eError;
    return CreateAll(renderer, &IVRRenderer::CreateDepthStencilState, k_depthTests, m_depthTests);
}
