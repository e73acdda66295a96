/*
 * Translates between ETextureFormat and DXGI formats, between typeless and typed DXGI formats, and
 * from write masks to channel bits. Both directions of the first translation scan the same table,
 * expanded from VR_TEXTURE_FORMATS, so a new row there serves both. DXGIFormatToTypeless builds on
 * that reverse lookup to decide which formats it may change.
 */
#include "vrcommon/vrrenderer/textureformats.h"

#include "gpu/states.h"

#include <algorithm>

using gpu::EFormat;

namespace {

#define VR_DXGI_FORMAT(format, dxgi, vulkan) {TextureFormat_##format, EFormat::dxgi},
constexpr std::pair<ETextureFormat, EFormat> k_dxgiFormats[] = {VR_TEXTURE_FORMATS(VR_DXGI_FORMAT)};

// One typeless format and its typed views. A row without an sRGB twin leaves eGamma equal to
// eLinear, so bLinear makes no difference to it.
struct ViewFormats_t {
    EFormat eTypeless;
    EFormat eLinear;
    EFormat eGamma = eLinear;
};

constexpr ViewFormats_t k_viewFormats[] = {
    {EFormat::R32G32B32A32_Typeless, EFormat::R32G32B32A32_Float},
    {EFormat::R32G32B32_Typeless, EFormat::R32G32B32_Float},
    {EFormat::R16G16B16A16_Typeless, EFormat::R16G16B16A16_Float},
    {EFormat::R32G8X24_Typeless, EFormat::R32_Float_X8X24_Typeless},
    {EFormat::R10G10B10A2_Typeless, EFormat::R10G10B10A2_UNorm},
    {EFormat::R8G8B8A8_Typeless, EFormat::R8G8B8A8_UNorm, EFormat::R8G8B8A8_UNorm_sRGB},
    {EFormat::R32_Typeless, EFormat::R32_Float},
    {EFormat::R24G8_Typeless, EFormat::R24_UNorm_X8_Typeless},
    {EFormat::R16_Typeless, EFormat::R16_UNorm},
    {EFormat::B8G8R8A8_Typeless, EFormat::B8G8R8A8_UNorm, EFormat::B8G8R8A8_UNorm_sRGB},
};

} // namespace

EFormat TextureFormatToDXGI(ETextureFormat eFormat) {
    for (const auto& [eTextureFormat, eDXGIFormat] : k_dxgiFormats) {
        if (eTextureFormat == eFormat)
            return eDXGIFormat;
    }
    return EFormat::Unknown;
}

ETextureFormat TextureFormatFromDXGI(EFormat eFormat) {
    for (const auto& [eTextureFormat, eDXGIFormat] : k_dxgiFormats) {
        // Several rows have Unknown as their DXGI format. Without the second test, Unknown would
        // come back as the first of them, A8B8G8R8.
        if (eDXGIFormat == eFormat && eFormat != EFormat::Unknown)
            return eTextureFormat;
    }
    return TextureFormat_Unknown;
}

bool IsDXGIDepthFormat(EFormat eFormat) {
    constexpr EFormat k_depthFormats[] = {
        EFormat::R32G8X24_Typeless,
        EFormat::D32_Float_S8X24_UInt,
        EFormat::R32_Float_X8X24_Typeless,
        EFormat::R32_Typeless,
        EFormat::D32_Float,
        EFormat::R24G8_Typeless,
        EFormat::D24_UNorm_S8_UInt,
        EFormat::R16_Typeless,
        EFormat::D16_UNorm,
    };
    return std::ranges::count(k_depthFormats, eFormat) != 0;
}

EFormat TypedFormatFromTypeless(EFormat eFormat, bool bLinear) {
    for (const ViewFormats_t& formats : k_viewFormats) {
        if (formats.eTypeless == eFormat)
            return bLinear ? formats.eLinear : formats.eGamma;
    }
    return eFormat;
}

EFormat DXGIFormatToTypeless(EFormat eFormat) {
    const ETextureFormat eTextureFormat = TextureFormatFromDXGI(eFormat);
    // R8G8 keeps its typed format, as does whatever has no ETextureFormat, including formats that
    // are typeless already.
    if (eTextureFormat == TextureFormat_Unknown || eTextureFormat == TextureFormat_R8G8)
        return eFormat;
    // The result is dereferenced unchecked, so each DXGI format in VR_TEXTURE_FORMATS needs an
    // entry in gpu's format information.
    const gpu::FormatInfo_t& info = *gpu::GetFormatInfo(eFormat);
    return info.eKind == gpu::EFormatKind::Video ? eFormat : info.eFamily;
}

uint8_t GetColorWriteBits(EColorWriteMask eMask) {
    switch (eMask) {
    case ColorWriteMask_All:
        return gpu::ColorWrite_All;
    case ColorWriteMask_RGB:
        return gpu::ColorWrite_RGB;
    case ColorWriteMask_R:
        return gpu::ColorWrite_Red;
    case ColorWriteMask_G:
        return gpu::ColorWrite_Green;
    case ColorWriteMask_B:
        return gpu::ColorWrite_Blue;
    case ColorWriteMask_A:
        return gpu::ColorWrite_Alpha;
    default:
        // A mask without a case writes no channel.
        return 0;
    }
}
