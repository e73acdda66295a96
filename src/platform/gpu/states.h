/*
 * Describes the sampler, blend, rasterizer and depth-stencil settings of a pipeline as plain
 * values, and the interface through which a finished state gives its description back. One
 * template serves the four kinds, yet each description makes a type of its own, so binding a blend
 * state where a sampler belongs does not compile.
 */
#pragma once

#include "gpu/object.h"

/// Fixed-function state. Each description's defaults are what an unbound state means.
namespace gpu {

enum class EFilter : uint8_t { Point, LinearMipPoint, Trilinear, Anisotropic };
enum class EAddressMode : uint8_t { Clamp, Wrap, Border };
enum class EBorderColor : uint8_t { TransparentBlack, OpaqueBlack };

struct SamplerDesc_t {
    EFilter eFilter = EFilter::Trilinear;
    EAddressMode eAddressU = EAddressMode::Clamp;
    EAddressMode eAddressV = EAddressMode::Clamp;
    EBorderColor eBorderColor = EBorderColor::TransparentBlack;
    uint32_t unMaxAnisotropy = 16;
    // High enough to cut off no mip level: a texture 16384 texels wide has only 15.
    float flMaxLOD = 1000.0f;
    float flLODBias = 0.0f;

    // Defaulted, so a field added later joins the comparison by itself.
    bool operator==(const SamplerDesc_t&) const = default;
};

enum class EBlendFactor : uint8_t { Zero, One, SrcAlpha, InvSrcAlpha, DstAlpha, InvDstAlpha };

enum EColorWriteFlags : uint8_t {
    ColorWrite_Red = 1,
    ColorWrite_Green = 2,
    ColorWrite_Blue = 4,
    ColorWrite_Alpha = 8,
    // Red, green and blue together: 1 + 2 + 4. Adding alpha's 8 gives the 15 of ColorWrite_All.
    ColorWrite_RGB = 7,
    ColorWrite_All = 15,
};

/// Holds for every render target. Source and destination are added.
struct BlendDesc_t {
    bool bEnable = false;
    // One and Zero give the source unchanged. With SrcAlpha and InvSrcAlpha instead, a source
    // alpha of 0.25 gives a quarter of the source plus three quarters of the destination.
    EBlendFactor eSrcColor = EBlendFactor::One;
    EBlendFactor eDstColor = EBlendFactor::Zero;
    EBlendFactor eSrcAlpha = EBlendFactor::One;
    EBlendFactor eDstAlpha = EBlendFactor::Zero;
    uint8_t unWriteMask = ColorWrite_All;

    bool operator==(const BlendDesc_t&) const = default;
};

enum class ECullMode : uint8_t { Nothing, Back, Front };

/// Winding is as seen on the render target.
struct RasterizerDesc_t {
    ECullMode eCullMode = ECullMode::Back;
    bool bFrontCounterClockwise = false;
    bool bWireframe = false;

    bool operator==(const RasterizerDesc_t&) const = default;
};

enum class EComparison : uint8_t { Less, LessEqual };

struct DepthStencilDesc_t {
    bool bDepthEnable = true;
    bool bDepthWrite = true;
    EComparison eDepthTest = EComparison::Less;

    bool operator==(const DepthStencilDesc_t&) const = default;
};

template <typename Desc>
class GPU_API IState : public IDeviceChild {
public:
    virtual const Desc& GetDesc() const = 0;
};

using ISamplerState = IState<SamplerDesc_t>;
using IBlendState = IState<BlendDesc_t>;
using IRasterizerState = IState<RasterizerDesc_t>;
using IDepthStencilState = IState<DepthStencilDesc_t>;

} // namespace gpu
