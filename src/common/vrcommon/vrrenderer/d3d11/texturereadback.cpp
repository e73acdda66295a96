/*
 * Copies one subresource of a texture to CPU memory and can turn it into an 8-bit picture for a
 * PNG file. ReadSubresource goes through a temporary staging texture and strips the row padding.
 * WriteSubresourceToPNG passes those packed texels to ToPicture, which picks a decoder by format
 * and applies it texel by texel. An empty vector stands for failure on the way to the file writer.
 */
#include "vrcommon/vrrenderer/d3d11/texturereadback.h"

#include "vrcommon/images/png.h"
#include "vrcommon/vrrenderer/renderertypes.h"
#include "vrcommon/vrrenderer/videoconversion.h"
#include "vrcore/log.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using gpu::EFormat;

namespace {

using Rgb = std::array<uint8_t, 3>;
using TexelDecoder = Rgb (*)(const uint8_t* pTexel);

// Subresources count through the mips of one slice before the next slice, so the remainder is the
// mip level: with 10 levels, subresource 23 is mip 3 of slice 2.
gpu::TextureDesc_t DescribeStagingCopy(const gpu::ITexture& texture, uint32_t unSubresource) {
    const gpu::TextureDesc_t& desc = texture.GetDesc();
    const uint32_t unMip = unSubresource % desc.unMipLevels;
    return {.unWidth = GetMipSize(desc.unWidth, unMip),
            .unHeight = GetMipSize(desc.unHeight, unMip),
            .eFormat = desc.eFormat,
            .eUsage = gpu::EUsage::Staging,
            .unCpuAccessFlags = gpu::CpuAccess_Read};
}

template <class T>
T GetChannel(const uint8_t* pTexel, size_t unChannel) {
    T value;
    // Copied rather than cast, because pTexel is a plain byte pointer with no promise of alignment
    // for T.
    std::memcpy(&value, pTexel + unChannel * sizeof(T), sizeof(T));
    return value;
}

uint8_t ToByte(uint8_t unValue) {
    return unValue;
}
uint8_t ToByte(uint16_t unValue) {
    return unValue >> 8;
}
uint8_t ToByte(float flValue) {
    // The comparison is false for NaN, which therefore gives 0 and never reaches lround. Values
    // above 1 are cut to 255, and 0.5 gives 128.
    return flValue > 0.0f ? std::lround(std::min(flValue, 1.0f) * 255.0f) : 0;
}
/// A 16-bit float's bits, as the texture holds them; not every compiler has a type for them.
struct HalfFloat_t {
    uint16_t unBits;
};
uint8_t ToByte(HalfFloat_t half) {
    // Five exponent bits and ten of mantissa. 0x3800 has exponent 14 and mantissa 0, so it becomes
    // 1024 * 2^-11 = 0.5, and then 128. Exponent 0 has no implicit leading bit, hence its separate
    // case.
    const uint32_t unExponent = (half.unBits >> 10) & 0x1f;
    const uint32_t unMantissa = half.unBits & 0x3ff;
    // Below 0, infinite or not a number, the other overloads give 0 or 255 alike.
    const float flMagnitude = unExponent == 0 ? std::ldexp(float(unMantissa), -24)
                              : unExponent == 31
                                  ? (unMantissa ? 0.0f : 1.0f)
                                  : std::ldexp(float(unMantissa | 0x400), int(unExponent) - 25);
    return ToByte(half.unBits & 0x8000 ? -flMagnitude : flMagnitude);
}
/// A component of a motion vector, around mid grey.
uint8_t ToByte(int16_t nValue) {
    // No motion gives 128 and a component of 10 gives 188; beyond 21 either way the result sticks
    // at 0 or 255.
    return std::clamp(6 * nValue + 128, 0, 255);
}

/// A single channel shows as grey.
template <class T, size_t unChannels>
Rgb DecodeChannels(const uint8_t* pTexel) {
    // With two channels, blue stays 0.
    Rgb rgb{};
    for (size_t i = 0; i < (unChannels == 2 ? 2 : 3); ++i)
        rgb[i] = ToByte(GetChannel<T>(pTexel, unChannels == 1 ? 0 : i));
    return rgb;
}

Rgb DecodeBgra8(const uint8_t* pTexel) {
    return {pTexel[2], pTexel[1], pTexel[0]};
}

Rgb DecodeRgb10(const uint8_t* pTexel) {
    const uint32_t unBits = GetChannel<uint32_t>(pTexel, 0);
    // Each channel has 10 bits, red lowest. The shifts skip the two low bits of each, and the
    // casts cut off the channels above.
    return {uint8_t(unBits >> 2), uint8_t(unBits >> 12), uint8_t(unBits >> 22)};
}

/// Depth as grey, from black at the near plane; the stencil bits are left out.
Rgb DecodeDepth24(const uint8_t* pTexel) {
    // Depth fills the low 24 bits, of which the top 8 are kept: 0x800000 gives 128.
    const auto unGrey = static_cast<uint8_t>((GetChannel<uint32_t>(pTexel, 0) & 0xFFFFFF) >> 16);
    return {unGrey, unGrey, unGrey};
}

Rgb DecodeMotionAndCost(const uint8_t* pTexel) {
    Rgb rgb = DecodeChannels<int16_t, 2>(pTexel);
    // The third channel is the cost, scaled down by 4: 400 gives 100, and from 1020 on it stays at
    // 255.
    rgb[2] = std::clamp(GetChannel<int16_t>(pTexel, 2) / 4, 0, 255);
    return rgb;
}

/// Null for a format that has no picture form.
TexelDecoder GetDecoder(const gpu::FormatInfo_t& format) {
    switch (format.eFamily) {
    case EFormat::R8_Typeless:
        return DecodeChannels<uint8_t, 1>;
    case EFormat::R8G8_Typeless:
        return DecodeChannels<uint8_t, 2>;
    case EFormat::R8G8B8A8_Typeless:
        return DecodeChannels<uint8_t, 4>;
    case EFormat::B8G8R8A8_Typeless:
    case EFormat::B8G8R8X8_Typeless:
        return DecodeBgra8;
    case EFormat::R10G10B10A2_Typeless:
        return DecodeRgb10;
    case EFormat::R16_Typeless:
        return DecodeChannels<uint16_t, 1>;
    case EFormat::R24G8_Typeless:
        return DecodeDepth24;
    case EFormat::R16G16_Typeless:
        return DecodeChannels<int16_t, 2>;
    case EFormat::R16G16B16A16_Typeless:
        // The family alone does not tell how to read these four channels, so the exact format
        // decides; whatever is neither SInt nor UNorm is read as half floats.
        return format.eFormat == EFormat::R16G16B16A16_SInt    ? DecodeMotionAndCost
               : format.eFormat == EFormat::R16G16B16A16_UNorm ? DecodeChannels<uint16_t, 4>
                                                               : DecodeChannels<HalfFloat_t, 4>;
    case EFormat::R32_Typeless:
        return DecodeChannels<float, 1>;
    case EFormat::R32G32_Typeless:
        return DecodeChannels<float, 2>;
    case EFormat::R32G32B32_Typeless:
    case EFormat::R32G32B32A32_Typeless:
        return DecodeChannels<float, 3>;
    default:
        return nullptr;
    }
}

/// Empty for a format that has no picture form.
std::vector<uint8_t> ToPicture(std::span<const uint8_t> texels, const gpu::TextureDesc_t& desc,
                               EFormat eFormat, size_t unChannels) {
    const size_t unPixels = size_t{desc.unWidth} * desc.unHeight;
    // Filled with 255 because the decoders write three bytes per pixel, which leaves a fourth
    // channel opaque.
    std::vector<uint8_t> picture(unPixels * unChannels, 255);

    if (desc.eFormat == EFormat::NV12) {
        constexpr uint8_t k_unNeutralChroma = 128;
        // Only the luma rows are copied over this, closing any row padding on the way. The chroma
        // stays neutral, so the conversion yields grey.
        std::vector<uint8_t> grey(texels.size(), k_unNeutralChroma);
        const uint32_t unPitch = gpu::GetPackedPitch(desc.eFormat, desc.unWidth, 1).unRow;
        for (size_t y = 0; y < desc.unHeight; ++y)
            std::memcpy(&grey[y * desc.unWidth], &texels[y * unPitch], desc.unWidth);
        ConvertVideoYUVToRGBA(grey.data(), picture.data(), desc.unWidth, desc.unHeight, false);
        return picture;
    }

    const gpu::FormatInfo_t* pFormat = gpu::GetFormatInfo(eFormat);
    const TexelDecoder decode = pFormat ? GetDecoder(*pFormat) : nullptr;
    // The size check catches an eFormat whose texel size differs from the texture's own, which
    // would make the loop below read at wrong offsets.
    if (!decode || texels.size() != unPixels * pFormat->unBlockBytes)
        return {};
    for (size_t i = 0; i < unPixels; ++i)
        std::ranges::copy(decode(&texels[i * pFormat->unBlockBytes]), &picture[i * unChannels]);
    return picture;
}

} // namespace

bool ReadSubresource(gpu::ITexture& texture, uint32_t unSubresource, std::span<uint8_t> pixels) {
    const gpu::TextureDesc_t desc = DescribeStagingCopy(texture, unSubresource);
    const gpu::Pitch_t pitch = gpu::GetPackedPitch(desc.eFormat, desc.unWidth, desc.unHeight);
    // Checked before any GPU work. A multisampled texture is refused, since its samples cannot be
    // copied into the single-sampled staging texture.
    if (pixels.size() < pitch.ulSlice || texture.GetDesc().unSampleCount > 1)
        return false;

    const gpu::CRef<gpu::ITexture> pStaging = texture.GetDevice().CreateTexture(desc);
    if (!pStaging)
        return false;
    gpu::IContext& context = texture.GetDevice().GetImmediateContext();
    context.CopyTextureRegion(*pStaging, 0, 0, 0, texture, unSubresource, nullptr);

    gpu::Mapped_t mapped;
    if (context.Map(*pStaging, 0, gpu::EMapType::Read, mapped) != gpu::EResult::Ok)
        return false;
    const auto* pRows = static_cast<const uint8_t*>(mapped.pData);
    // The driver may pad mapped rows, so source and destination advance by different pitches. The
    // division counts rows as the format stores them, which need not equal desc.unHeight.
    for (size_t y = 0; y < pitch.ulSlice / pitch.unRow; ++y)
        std::memcpy(&pixels[y * pitch.unRow], pRows + y * mapped.unRowPitch, pitch.unRow);
    context.Unmap(*pStaging, 0);
    return true;
}

bool WriteSubresourceToPNG(gpu::ITexture& texture, uint32_t unSubresource, EFormat eFormat,
                           const char* pchFileName) {
    const gpu::TextureDesc_t desc = DescribeStagingCopy(texture, unSubresource);
    // Motion vectors and cost fill three channels, and that picture gets no alpha.
    const int nChannels = eFormat == EFormat::R16G16B16A16_SInt ? 3 : 4;

    std::vector<uint8_t> texels(
        gpu::GetPackedPitch(desc.eFormat, desc.unWidth, desc.unHeight).ulSlice);
    std::vector<uint8_t> picture;
    if (ReadSubresource(texture, unSubresource, texels))
        picture = ToPicture(texels, desc, eFormat, nChannels);

    if (picture.empty() ||
        !WritePngFile(pchFileName, desc.unWidth, desc.unHeight, nChannels, picture.data())) {
        LogInfo("Failed to write %s from a texture of format %d", pchFileName, int(desc.eFormat));
        return false;
    }
    return true;
}
