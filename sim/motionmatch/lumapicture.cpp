/*
 * Turns GPU textures, or pixel rows already in memory, into tightly packed 8-bit brightness for
 * the block matcher. CLumaReader::Read checks the format, copies the texture into a staging
 * texture, maps that and converts the rows, while LumaFromRows feeds memory straight into the same
 * conversion. Both choose their conversion through FindLayout, so they accept the same formats.
 * CSparePictures hands used pixel storage back to later reads.
 */
#include "motionmatch/lumapicture.h"

#include "gpu/context.h"
#include "gpu/device.h"

namespace {

enum class ELayout { Luma, RedFirst, BlueFirst };

// Groups formats by where their brightness is found. Typeless and sRGB variants share a layout
// with the plain ones because the stored bytes are used as they are, with no conversion to linear
// light.
std::optional<ELayout> FindLayout(gpu::EFormat eFormat) {
    switch (eFormat) {
    case gpu::EFormat::NV12:
    case gpu::EFormat::R8_UNorm:
        return ELayout::Luma;
    case gpu::EFormat::R8G8B8A8_Typeless:
    case gpu::EFormat::R8G8B8A8_UNorm:
    case gpu::EFormat::R8G8B8A8_UNorm_sRGB:
        return ELayout::RedFirst;
    case gpu::EFormat::B8G8R8A8_UNorm:
    case gpu::EFormat::B8G8R8A8_Typeless:
    case gpu::EFormat::B8G8R8A8_UNorm_sRGB:
        return ELayout::BlueFirst;
    default:
        return std::nullopt;
    }
}

// The weights add up to 256, so the shift by 8 divides by their sum, and the added 128 rounds to
// nearest. White gives (255 * 256 + 128) >> 8 = 255, so the result fits a byte; pure red gives 77.
uint8_t Luma(const uint8_t* pTexel, ELayout eLayout) {
    const uint32_t unRed = pTexel[eLayout == ELayout::RedFirst ? 0 : 2];
    const uint32_t unBlue = pTexel[eLayout == ELayout::RedFirst ? 2 : 0];
    return static_cast<uint8_t>((77 * unRed + 150 * pTexel[1] + 29 * unBlue + 128) >> 8);
}

void ToLuma(ELayout eLayout, const uint8_t* pRows, size_t unRowPitch, uint32_t unWidth,
            uint32_t unHeight, LumaPicture_t& picture) {
    picture.unWidth = unWidth;
    picture.unHeight = unHeight;
    picture.pixels.resize(static_cast<size_t>(unWidth) * unHeight);
    for (uint32_t y = 0; y < unHeight; ++y) {
        // Source rows are a pitch apart, which may be more than their pixels take, while output
        // rows follow each other without gaps.
        const uint8_t* pRow = pRows + y * unRowPitch;
        uint8_t* pOut = &picture.pixels[static_cast<size_t>(y) * unWidth];
        if (eLayout == ELayout::Luma)
            std::copy_n(pRow, unWidth, pOut);
        else
            for (uint32_t x = 0; x < unWidth; ++x)
                pOut[x] = Luma(pRow + 4 * x, eLayout);
    }
}

} // namespace

bool MatchStagingTexture(gpu::CRef<gpu::ITexture>& pStaging, gpu::ITexture& texture) {
    const gpu::TextureDesc_t& desc = texture.GetDesc();
    if (pStaging) {
        const gpu::TextureDesc_t& staging = pStaging->GetDesc();
        // A copy needs both textures on one device and alike in size and format, so a difference
        // in any of them calls for a new staging texture.
        if (&pStaging->GetDevice() == &texture.GetDevice() && staging.unWidth == desc.unWidth &&
            staging.unHeight == desc.unHeight && staging.eFormat == desc.eFormat)
            return true;
    }
    pStaging = texture.GetDevice().CreateTexture({.unWidth = desc.unWidth,
                                                  .unHeight = desc.unHeight,
                                                  .eFormat = desc.eFormat,
                                                  .eUsage = gpu::EUsage::Staging,
                                                  .unCpuAccessFlags = gpu::CpuAccess_Read});
    return static_cast<bool>(pStaging);
}

bool MapThroughStaging(gpu::CRef<gpu::ITexture>& pStaging, gpu::ITexture& texture,
                       gpu::Mapped_t& mapped) {
    if (!MatchStagingTexture(pStaging, texture))
        return false;
    gpu::IContext& context = texture.GetDevice().GetImmediateContext();
    context.CopyTextureRegion(*pStaging, 0, 0, 0, texture, 0, nullptr);
    return context.Map(*pStaging, 0, gpu::EMapType::Read, mapped) == gpu::EResult::Ok;
}

bool CLumaReader::Read(gpu::ITexture& texture, LumaPicture_t& picture) {
    const gpu::TextureDesc_t& desc = texture.GetDesc();
    const std::optional<ELayout> layout = FindLayout(desc.eFormat);
    gpu::Mapped_t mapped;
    // Format and sample count are tested before the copy, so an unsuitable texture costs no GPU
    // work. The picture is first touched after the mapping has succeeded.
    if (!layout || desc.unSampleCount != 1 || !MapThroughStaging(m_pStaging, texture, mapped))
        return false;
    // For NV12 only the first unHeight rows are read, which is the luma plane; the chroma rows
    // come after it.
    ToLuma(*layout, static_cast<const uint8_t*>(mapped.pData), mapped.unRowPitch, desc.unWidth,
           desc.unHeight, picture);
    texture.GetDevice().GetImmediateContext().Unmap(*m_pStaging, 0);
    return true;
}

LumaPicture_t CSparePictures::Take() {
    const std::scoped_lock lock(m_mutex);
    if (m_pictures.empty())
        return {};
    LumaPicture_t picture = std::move(m_pictures.back());
    m_pictures.pop_back();
    return picture;
}

void CSparePictures::Give(LumaPicture_t picture, size_t unKeep) {
    const std::scoped_lock lock(m_mutex);
    // A picture beyond the limit is freed when the call ends, so unKeep = 0 keeps nothing.
    if (m_pictures.size() < unKeep)
        m_pictures.push_back(std::move(picture));
}

bool LumaFromRows(gpu::EFormat eFormat, const uint8_t* pRows, size_t unRowPitch, uint32_t unWidth,
                  uint32_t unHeight, LumaPicture_t& picture) {
    const std::optional<ELayout> layout = FindLayout(eFormat);
    if (!layout)
        return false;
    ToLuma(*layout, pRows, unRowPitch, unWidth, unHeight, picture);
    return true;
}
