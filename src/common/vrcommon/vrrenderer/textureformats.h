#pragma once

#include "gpu/format.h"
#include "vrcommon/vrrenderer/renderertypes.h"

/// What each ETextureFormat is in the two APIs, as X(format, gpu::EFormat, VkFormat), all without
/// their prefixes. Unknown and UNDEFINED say that a renderer lacks the format.
#define VR_TEXTURE_FORMATS(X)                                                                      \
    X(R8, R8_UNorm, R8_UNORM)                                                                      \
    X(R8G8, R8G8_UNorm, R8G8_UNORM)                                                                \
    X(R8G8B8A8, R8G8B8A8_UNorm, R8G8B8A8_UNORM)                                                    \
    X(R8G8B8A8_SRGB, R8G8B8A8_UNorm_sRGB, R8G8B8A8_SRGB)                                           \
    X(B8G8R8A8, B8G8R8A8_UNorm, B8G8R8A8_UNORM)                                                    \
    X(B8G8R8A8_SRGB, B8G8R8A8_UNorm_sRGB, B8G8R8A8_SRGB)                                           \
    X(A8B8G8R8, Unknown, A8B8G8R8_UNORM_PACK32)                                                    \
    X(A8B8G8R8_SRGB, Unknown, A8B8G8R8_SRGB_PACK32)                                                \
    X(R10G10B10A2, R10G10B10A2_UNorm, A2B10G10R10_UNORM_PACK32)                                    \
    X(B10G10R10A2, Unknown, A2R10G10B10_UNORM_PACK32)                                              \
    X(R32G32_Float, R32G32_Float, R32G32_SFLOAT)                                                   \
    X(R16G16_SInt, R16G16_SInt, R16G16_SINT)                                                       \
    X(R16G16B16A16_SInt, R16G16B16A16_SInt, R16G16B16A16_SINT)                                     \
    X(R16G16B16A16_Float, R16G16B16A16_Float, R16G16B16A16_SFLOAT)                                 \
    X(R32G32B32_Float, R32G32B32_Float, R32G32B32_SFLOAT)                                          \
    X(R32G32B32A32_Float, R32G32B32A32_Float, R32G32B32A32_SFLOAT)                                 \
    X(BC2, BC2_UNorm, BC2_UNORM_BLOCK)                                                             \
    X(BC4, Unknown, BC4_UNORM_BLOCK)                                                               \
    X(BC7, Unknown, BC7_UNORM_BLOCK)                                                               \
    X(BC7_SRGB, Unknown, BC7_SRGB_BLOCK)                                                           \
    X(NV12, NV12, G8_B8R8_2PLANE_420_UNORM)                                                        \
    X(YUY2, YUY2, UNDEFINED)                                                                       \
    X(R16, R16_UNorm, UNDEFINED)                                                                   \
    X(D32_Float, D32_Float, D32_SFLOAT)                                                            \
    X(D16, D16_UNorm, D16_UNORM)                                                                   \
    X(D24S8, D24_UNorm_S8_UInt, D24_UNORM_S8_UINT)                                                 \
    X(D32_Float_S8, D32_Float_S8X24_UInt, D32_SFLOAT_S8_UINT)                                      \
    X(P010, Unknown, G10X6_B10X6R10X6_2PLANE_420_UNORM_3PACK16)

/// Unknown for a format that only the Vulkan renderer has.
gpu::EFormat TextureFormatToDXGI(ETextureFormat eFormat);

/// TextureFormat_Unknown for every other format, the typeless ones too.
ETextureFormat TextureFormatFromDXGI(gpu::EFormat eFormat);

/// The depth formats, and the typeless ones that can be viewed as depth.
bool IsDXGIDepthFormat(gpu::EFormat eFormat);

/// The format that a typeless texture is viewed in; 8-bit colour is sRGB unless bLinear is set.
/// Other formats come back unchanged.
gpu::EFormat TypedFormatFromTypeless(gpu::EFormat eFormat, bool bLinear);

/// The typeless format that the renderer creates a texture in. Other formats come back unchanged.
gpu::EFormat DXGIFormatToTypeless(gpu::EFormat eFormat);

/// The RGBA bits, red lowest, that both APIs take for a write mask.
uint8_t GetColorWriteBits(EColorWriteMask eMask);
