/*
 * Checks a view description against its texture and turns it into the key for an image view.
 * ResolveView fills in what the description leaves open, picks the image of the plane that the
 * format belongs to, and refuses what does not fit with a log line. Its result holds the completed
 * description, so later users need not deal with "unknown" or "all".
 */
#include "gpu/vulkan/view.h"

namespace gpu {
namespace {

VkImageUsageFlags GetViewUsage(EBindFlags eBinding) {
    switch (eBinding) {
    case Bind_RenderTarget:
        return VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    case Bind_DepthStencil:
        return VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
    case Bind_UnorderedAccess:
        return VK_IMAGE_USAGE_STORAGE_BIT;
    default:
        return VK_IMAGE_USAGE_SAMPLED_BIT;
    }
}

/// Fills in a count of "all", and tells whether the range is a real one within the total.
bool FitRange(uint32_t unFirst, uint32_t& unCount, uint32_t unTotal) {
    // This also keeps the subtraction below from wrapping. With 5 in total, starting at 2, "all"
    // becomes 3 and a given count of 4 is refused.
    if (unFirst >= unTotal)
        return false;
    if (unCount == ViewDesc_t::k_unAll)
        unCount = unTotal - unFirst;
    return unCount > 0 && unCount <= unTotal - unFirst;
}

/// The image of the plane that has this format's family.
CImage* FindImage(const CTexture& texture, const FormatInfo_t& format) {
    // The format's family selects the plane, so one texture can give views of different planes. A
    // staging texture has no images and yields null here as well.
    const Planes_t& planes = texture.GetPlanes();
    for (uint32_t i = 0; i < planes.unCount; ++i) {
        if (GetFormatInfo(planes.planes[i].eFormat)->eFamily == format.eFamily)
            return texture.GetImage(i);
    }
    return nullptr;
}

std::nullopt_t Refuse(const ViewDesc_t& desc, const char* pchProblem) {
    Log(ELogLevel::Error, "Cannot make a view of format %u: %s",
        static_cast<uint32_t>(desc.eFormat), pchProblem);
    return std::nullopt;
}

} // namespace

std::optional<ResolvedView_t> ResolveView(const CTexture& texture, ViewDesc_t desc,
                                          EBindFlags eBinding) {
    const TextureDesc_t& shape = texture.GetDesc();
    // An unknown format means that of the first plane.
    if (desc.eFormat == EFormat::Unknown)
        desc.eFormat = texture.GetPlanes().begin()->eFormat;
    // Only shader resource views may span several mips. For other bindings the count asked for is
    // overridden, not refused.
    if (eBinding != Bind_ShaderResource)
        desc.unMipCount = 1;
    if (!FitRange(desc.unFirstMip, desc.unMipCount, shape.unMipLevels) ||
        !FitRange(desc.unFirstSlice, desc.unSliceCount, shape.unArraySize))
        return Refuse(desc, "the texture has no such mips or slices");

    const FormatInfo_t* pFormat = GetFormatInfo(desc.eFormat);
    CImage* pImage = pFormat ? FindImage(texture, *pFormat) : nullptr;
    if (!pImage || pFormat->eKind == EFormatKind::Typeless ||
        (pFormat->eKind == EFormatKind::Depth && !pImage->IsDepth()))
        return Refuse(desc, "it is not a typed member of the texture's family");
    if (eBinding == Bind_UnorderedAccess && pFormat->eKind == EFormatKind::sRGB)
        return Refuse(desc, "shaders cannot store sRGB");

    ImageRange_t range = pImage->GetRange(desc.unFirstMip, desc.unFirstSlice);
    range.unMipCount = desc.unMipCount;
    range.unLayerCount = desc.unSliceCount;
    // A depth image keeps the format that its own range came with, whatever member of the family
    // was asked for.
    if (!pImage->IsDepth())
        range.format = ToVkFormat(desc.eFormat);
    const bool bOpaque =
        eBinding == Bind_ShaderResource && pFormat->eFamily == EFormat::B8G8R8X8_Typeless;
    return ResolvedView_t{.desc = desc,
                          .key = {range, GetViewUsage(eBinding), false, bOpaque},
                          .bInteger = IsIntegerFormat(range.format),
                          .bMultisampled = shape.unSampleCount > 1};
}

} // namespace gpu
