#pragma once

#include "gpu/object.h"

namespace gpu {

/// Texel and vertex formats. The numbers are DXGI's, since they cross processes.
enum class EFormat : uint32_t {
    Unknown = 0,
    R32G32B32A32_Typeless = 1,
    R32G32B32A32_Float = 2,
    R32G32B32_Typeless = 5,
    R32G32B32_Float = 6,
    R16G16B16A16_Typeless = 9,
    R16G16B16A16_Float = 10,
    R16G16B16A16_UNorm = 11,
    R16G16B16A16_SInt = 14,
    R32G32_Typeless = 15,
    R32G32_Float = 16,
    R32G8X24_Typeless = 19,
    D32_Float_S8X24_UInt = 20,
    R32_Float_X8X24_Typeless = 21,
    R10G10B10A2_Typeless = 23,
    R10G10B10A2_UNorm = 24,
    R8G8B8A8_Typeless = 27,
    R8G8B8A8_UNorm = 28,
    R8G8B8A8_UNorm_sRGB = 29,
    R16G16_Typeless = 33,
    R16G16_UNorm = 35,
    R16G16_SInt = 38,
    R32_Typeless = 39,
    D32_Float = 40,
    R32_Float = 41,
    R32_UInt = 42,
    R24G8_Typeless = 44,
    D24_UNorm_S8_UInt = 45,
    R24_UNorm_X8_Typeless = 46,
    R8G8_Typeless = 48,
    R8G8_UNorm = 49,
    R16_Typeless = 53,
    D16_UNorm = 55,
    R16_UNorm = 56,
    R16_UInt = 57,
    R8_Typeless = 60,
    R8_UNorm = 61,
    BC1_Typeless = 70,
    BC1_UNorm = 71,
    BC1_UNorm_sRGB = 72,
    BC2_Typeless = 73,
    BC2_UNorm = 74,
    BC2_UNorm_sRGB = 75,
    BC3_Typeless = 76,
    BC3_UNorm = 77,
    BC3_UNorm_sRGB = 78,
    BC4_Typeless = 79,
    BC4_UNorm = 80,
    BC5_Typeless = 82,
    BC5_UNorm = 83,
    B8G8R8A8_UNorm = 87,
    B8G8R8X8_UNorm = 88,
    B8G8R8A8_Typeless = 90,
    B8G8R8A8_UNorm_sRGB = 91,
    B8G8R8X8_Typeless = 92,
    B8G8R8X8_UNorm_sRGB = 93,
    BC6H_Typeless = 94,
    BC6H_UF16 = 95,
    BC7_Typeless = 97,
    BC7_UNorm = 98,
    BC7_UNorm_sRGB = 99,
    NV12 = 103, ///< Viewed as R8_UNorm it is the luma plane, as R8G8_UNorm the chroma plane.
    P010 = 104, ///< NV12's layout in 16-bit samples: R16_UNorm views luma, R16G16_UNorm chroma.
    YUY2 = 107, ///< Viewed as R8G8B8A8_UNorm: one texel (Y0, U, Y1, V) for two pixels.
};

enum class EFormatKind : uint8_t { Typeless, Linear, sRGB, Integer, Depth, Video };

struct FormatInfo_t {
    EFormat eFormat;
    EFormat eFamily; ///< The typeless format. Views and copies stay within one family.
    EFormatKind eKind;
    uint8_t unBlockBytes; ///< The size of a texel, or of a block of them.
    uint8_t unBlockWidth;
    uint8_t unBlockHeight;
};

/// Null for a number that is not in the list.
GPU_API const FormatInfo_t* GetFormatInfo(EFormat eFormat);

/// The sizes in bytes of a tightly packed image; NV12's and P010's chroma rows follow their luma
/// rows.
struct Pitch_t {
    uint32_t unRow = 0;
    uint64_t ulSlice = 0;
};
GPU_API Pitch_t GetPackedPitch(EFormat eFormat, uint32_t unWidth, uint32_t unHeight);

/// The bits of IDevice::GetFormatSupport.
enum EFormatSupport : uint32_t {
    FormatSupport_Texture2D = 0x20,
    FormatSupport_ShaderSample = 0x200,
    FormatSupport_RenderTarget = 0x4000,
    FormatSupport_DepthStencil = 0x10000,
    FormatSupport_UnorderedAccess = 0x2000000,
};

} // namespace gpu
