/*
 * Answers questions about formats from one constant table, in which a row pairs a format's family,
 * kind and block size with the Vulkan format of its images. Lookups by EFormat go through FindRow,
 * while lookups by family or Vulkan format scan the table. GetPlanes splits video formats into
 * ordinary ones, and GetPackedPitch goes over those planes to size an image's bytes.
 */
#include "gpu/vulkan/formats.h"

#include <algorithm>

namespace gpu {
namespace {

using enum EFormat;
using enum EFormatKind;

struct FormatRow_t {
    // In order: format, family, kind, bytes of a block, then its width and height in pixels.
    FormatInfo_t info;
    VkFormat format; ///< For a typeless format, that of its colour images.
};

// Row order matters to FindInFamily, which takes the first match: R16G16B16A16_Float stands before
// R16G16B16A16_UNorm, so it is the family's answer for Linear. A Vulkan format can stand in
// several rows, as B8G8R8X8 shares the images of B8G8R8A8, so it does not identify a row.
// R24_UNorm_X8_Typeless and R32_Float_X8X24_Typeless are Linear here and yet keep the depth
// image's format.
constexpr FormatRow_t k_formats[] = {
    {{R32G32B32A32_Typeless, R32G32B32A32_Typeless, Typeless, 16, 1, 1},
     VK_FORMAT_R32G32B32A32_SFLOAT},
    {{R32G32B32A32_Float, R32G32B32A32_Typeless, Linear, 16, 1, 1}, VK_FORMAT_R32G32B32A32_SFLOAT},
    {{R32G32B32_Typeless, R32G32B32_Typeless, Typeless, 12, 1, 1}, VK_FORMAT_R32G32B32_SFLOAT},
    {{R32G32B32_Float, R32G32B32_Typeless, Linear, 12, 1, 1}, VK_FORMAT_R32G32B32_SFLOAT},
    {{R16G16B16A16_Typeless, R16G16B16A16_Typeless, Typeless, 8, 1, 1},
     VK_FORMAT_R16G16B16A16_SFLOAT},
    {{R16G16B16A16_Float, R16G16B16A16_Typeless, Linear, 8, 1, 1}, VK_FORMAT_R16G16B16A16_SFLOAT},
    {{R16G16B16A16_UNorm, R16G16B16A16_Typeless, Linear, 8, 1, 1}, VK_FORMAT_R16G16B16A16_UNORM},
    {{R16G16B16A16_SInt, R16G16B16A16_Typeless, Integer, 8, 1, 1}, VK_FORMAT_R16G16B16A16_SINT},
    {{R32G32_Typeless, R32G32_Typeless, Typeless, 8, 1, 1}, VK_FORMAT_R32G32_SFLOAT},
    {{R32G32_Float, R32G32_Typeless, Linear, 8, 1, 1}, VK_FORMAT_R32G32_SFLOAT},
    {{R32G8X24_Typeless, R32G8X24_Typeless, Typeless, 8, 1, 1}, VK_FORMAT_D32_SFLOAT_S8_UINT},
    {{D32_Float_S8X24_UInt, R32G8X24_Typeless, Depth, 8, 1, 1}, VK_FORMAT_D32_SFLOAT_S8_UINT},
    {{R32_Float_X8X24_Typeless, R32G8X24_Typeless, Linear, 8, 1, 1}, VK_FORMAT_D32_SFLOAT_S8_UINT},
    {{R10G10B10A2_Typeless, R10G10B10A2_Typeless, Typeless, 4, 1, 1},
     VK_FORMAT_A2B10G10R10_UNORM_PACK32},
    {{R10G10B10A2_UNorm, R10G10B10A2_Typeless, Linear, 4, 1, 1},
     VK_FORMAT_A2B10G10R10_UNORM_PACK32},
    {{R8G8B8A8_Typeless, R8G8B8A8_Typeless, Typeless, 4, 1, 1}, VK_FORMAT_R8G8B8A8_UNORM},
    {{R8G8B8A8_UNorm, R8G8B8A8_Typeless, Linear, 4, 1, 1}, VK_FORMAT_R8G8B8A8_UNORM},
    {{R8G8B8A8_UNorm_sRGB, R8G8B8A8_Typeless, sRGB, 4, 1, 1}, VK_FORMAT_R8G8B8A8_SRGB},
    {{R16G16_Typeless, R16G16_Typeless, Typeless, 4, 1, 1}, VK_FORMAT_R16G16_SINT},
    {{R16G16_UNorm, R16G16_Typeless, Linear, 4, 1, 1}, VK_FORMAT_R16G16_UNORM},
    {{R16G16_SInt, R16G16_Typeless, Integer, 4, 1, 1}, VK_FORMAT_R16G16_SINT},
    {{R32_Typeless, R32_Typeless, Typeless, 4, 1, 1}, VK_FORMAT_R32_SFLOAT},
    {{D32_Float, R32_Typeless, Depth, 4, 1, 1}, VK_FORMAT_D32_SFLOAT},
    {{R32_Float, R32_Typeless, Linear, 4, 1, 1}, VK_FORMAT_R32_SFLOAT},
    {{R32_UInt, R32_Typeless, Integer, 4, 1, 1}, VK_FORMAT_R32_UINT},
    {{R24G8_Typeless, R24G8_Typeless, Typeless, 4, 1, 1}, VK_FORMAT_D24_UNORM_S8_UINT},
    {{D24_UNorm_S8_UInt, R24G8_Typeless, Depth, 4, 1, 1}, VK_FORMAT_D24_UNORM_S8_UINT},
    {{R24_UNorm_X8_Typeless, R24G8_Typeless, Linear, 4, 1, 1}, VK_FORMAT_D24_UNORM_S8_UINT},
    {{R8G8_Typeless, R8G8_Typeless, Typeless, 2, 1, 1}, VK_FORMAT_R8G8_UNORM},
    {{R8G8_UNorm, R8G8_Typeless, Linear, 2, 1, 1}, VK_FORMAT_R8G8_UNORM},
    {{R16_Typeless, R16_Typeless, Typeless, 2, 1, 1}, VK_FORMAT_R16_UNORM},
    {{D16_UNorm, R16_Typeless, Depth, 2, 1, 1}, VK_FORMAT_D16_UNORM},
    {{R16_UNorm, R16_Typeless, Linear, 2, 1, 1}, VK_FORMAT_R16_UNORM},
    {{R16_UInt, R16_Typeless, Integer, 2, 1, 1}, VK_FORMAT_R16_UINT},
    {{R8_Typeless, R8_Typeless, Typeless, 1, 1, 1}, VK_FORMAT_R8_UNORM},
    {{R8_UNorm, R8_Typeless, Linear, 1, 1, 1}, VK_FORMAT_R8_UNORM},
    {{B8G8R8A8_Typeless, B8G8R8A8_Typeless, Typeless, 4, 1, 1}, VK_FORMAT_B8G8R8A8_UNORM},
    {{B8G8R8A8_UNorm, B8G8R8A8_Typeless, Linear, 4, 1, 1}, VK_FORMAT_B8G8R8A8_UNORM},
    {{B8G8R8A8_UNorm_sRGB, B8G8R8A8_Typeless, sRGB, 4, 1, 1}, VK_FORMAT_B8G8R8A8_SRGB},
    {{B8G8R8X8_Typeless, B8G8R8X8_Typeless, Typeless, 4, 1, 1}, VK_FORMAT_B8G8R8A8_UNORM},
    {{B8G8R8X8_UNorm, B8G8R8X8_Typeless, Linear, 4, 1, 1}, VK_FORMAT_B8G8R8A8_UNORM},
    {{B8G8R8X8_UNorm_sRGB, B8G8R8X8_Typeless, sRGB, 4, 1, 1}, VK_FORMAT_B8G8R8A8_SRGB},
    {{BC1_Typeless, BC1_Typeless, Typeless, 8, 4, 4}, VK_FORMAT_BC1_RGBA_UNORM_BLOCK},
    {{BC1_UNorm, BC1_Typeless, Linear, 8, 4, 4}, VK_FORMAT_BC1_RGBA_UNORM_BLOCK},
    {{BC1_UNorm_sRGB, BC1_Typeless, sRGB, 8, 4, 4}, VK_FORMAT_BC1_RGBA_SRGB_BLOCK},
    {{BC2_Typeless, BC2_Typeless, Typeless, 16, 4, 4}, VK_FORMAT_BC2_UNORM_BLOCK},
    {{BC2_UNorm, BC2_Typeless, Linear, 16, 4, 4}, VK_FORMAT_BC2_UNORM_BLOCK},
    {{BC2_UNorm_sRGB, BC2_Typeless, sRGB, 16, 4, 4}, VK_FORMAT_BC2_SRGB_BLOCK},
    {{BC3_Typeless, BC3_Typeless, Typeless, 16, 4, 4}, VK_FORMAT_BC3_UNORM_BLOCK},
    {{BC3_UNorm, BC3_Typeless, Linear, 16, 4, 4}, VK_FORMAT_BC3_UNORM_BLOCK},
    {{BC3_UNorm_sRGB, BC3_Typeless, sRGB, 16, 4, 4}, VK_FORMAT_BC3_SRGB_BLOCK},
    {{BC4_Typeless, BC4_Typeless, Typeless, 8, 4, 4}, VK_FORMAT_BC4_UNORM_BLOCK},
    {{BC4_UNorm, BC4_Typeless, Linear, 8, 4, 4}, VK_FORMAT_BC4_UNORM_BLOCK},
    {{BC5_Typeless, BC5_Typeless, Typeless, 16, 4, 4}, VK_FORMAT_BC5_UNORM_BLOCK},
    {{BC5_UNorm, BC5_Typeless, Linear, 16, 4, 4}, VK_FORMAT_BC5_UNORM_BLOCK},
    {{BC6H_Typeless, BC6H_Typeless, Typeless, 16, 4, 4}, VK_FORMAT_BC6H_UFLOAT_BLOCK},
    {{BC6H_UF16, BC6H_Typeless, Linear, 16, 4, 4}, VK_FORMAT_BC6H_UFLOAT_BLOCK},
    {{BC7_Typeless, BC7_Typeless, Typeless, 16, 4, 4}, VK_FORMAT_BC7_UNORM_BLOCK},
    {{BC7_UNorm, BC7_Typeless, Linear, 16, 4, 4}, VK_FORMAT_BC7_UNORM_BLOCK},
    {{BC7_UNorm_sRGB, BC7_Typeless, sRGB, 16, 4, 4}, VK_FORMAT_BC7_SRGB_BLOCK},
    {{NV12, NV12, Video, 1, 1, 1}, VK_FORMAT_UNDEFINED},
    {{P010, P010, Video, 2, 1, 1}, VK_FORMAT_UNDEFINED},
    {{YUY2, YUY2, Video, 4, 2, 1}, VK_FORMAT_R8G8B8A8_UNORM},
};

const FormatRow_t* FindRow(EFormat eFormat) {
    // A format without a row, Unknown among them, ends the search at the table's end, which
    // becomes null so that callers can test for it.
    const auto* pRow = std::ranges::find(k_formats, eFormat,
                                         [](const FormatRow_t& row) { return row.info.eFormat; });
    return pRow == std::end(k_formats) ? nullptr : pRow;
}

} // namespace

const FormatInfo_t* GetFormatInfo(EFormat eFormat) {
    const FormatRow_t* pRow = FindRow(eFormat);
    // The pointer leads into the constant table, so it stays good for the whole run.
    return pRow ? &pRow->info : nullptr;
}

VkFormat ToVkFormat(EFormat eFormat) {
    const FormatRow_t* pRow = FindRow(eFormat);
    return pRow ? pRow->format : VK_FORMAT_UNDEFINED;
}

// Block sizes are in the texture's pixels, so a 2 by 2 block of NV12's second plane is one R8G8
// texel of 2 bytes.
Planes_t GetPlanes(const FormatInfo_t& info) {
    if (info.eFormat == NV12)
        return {{Plane_t{R8_UNorm, 1, 1, 1, 1}, Plane_t{R8G8_UNorm, 2, 2, 2, 1}}, 2};
    if (info.eFormat == P010)
        return {{Plane_t{R16_UNorm, 2, 1, 1, 1}, Plane_t{R16G16_UNorm, 4, 2, 2, 1}}, 2};
    // The block's height serves as the count of texels across it: 4 for BC formats and 1 for the
    // rest, YUY2 included, whose block is 2 pixels wide but a single R8G8B8A8 texel.
    return {{Plane_t{info.eFormat == YUY2 ? R8G8B8A8_UNorm : info.eFormat, info.unBlockBytes,
                     info.unBlockWidth, info.unBlockHeight, info.unBlockHeight}},
            1};
}

// Planes lie below one another and share one row pitch, that of the widest. NV12 at 1920 by 1080
// has rows of 1920 bytes, 1080 of them and then 540, which makes 3,110,400 bytes. A format without
// a row gives an empty result.
Pitch_t GetPackedPitch(EFormat eFormat, uint32_t unWidth, uint32_t unHeight) {
    const FormatInfo_t* pInfo = GetFormatInfo(eFormat);
    if (!pInfo)
        return {};
    uint32_t unRowPitch = 0;
    uint64_t ulRows = 0;
    for (const Plane_t& plane : GetPlanes(*pInfo)) {
        // Partial blocks count as whole: a BC1 image 10 pixels wide has 3 blocks, or 24 bytes a
        // row.
        const uint32_t unBlocks = DivideRoundingUp(unWidth, plane.unBlockWidth);
        // An odd width makes the second plane the wider: at 5 pixels NV12 needs 5 bytes for the
        // first and 3 texels of 2 bytes, so 6, for the second.
        unRowPitch = std::max(unRowPitch, unBlocks * plane.unBlockBytes);
        ulRows += DivideRoundingUp(unHeight, plane.unBlockHeight);
    }
    return {unRowPitch, ulRows * unRowPitch};
}

EFormat FindInFamily(EFormat eFamily, EFormatKind eKind) {
    for (const FormatRow_t& row : k_formats) {
        if (row.info.eFamily == eFamily && row.info.eKind == eKind)
            return row.info.eFormat;
    }
    // Reached when the family lacks the kind, as BC4 has no sRGB member.
    return Unknown;
}

std::vector<VkFormat> GetColorViewFormats(EFormat eFamily) {
    std::vector<VkFormat> formats;
    for (const FormatRow_t& row : k_formats) {
        // The typeless row is left out since it only repeats a member's format, and depth formats
        // since they are no colour views. R32_Typeless thus gives R32_SFLOAT and R32_UINT but not
        // D32_SFLOAT, and the R24G8 family gives nothing.
        if (row.info.eFamily == eFamily && row.info.eKind != Typeless &&
            GetAspects(row.format) == VK_IMAGE_ASPECT_COLOR_BIT)
            formats.push_back(row.format);
    }
    return formats;
}

VkImageAspectFlags GetAspects(VkFormat format) {
    switch (format) {
    case VK_FORMAT_D16_UNORM:
    case VK_FORMAT_D32_SFLOAT:
        return VK_IMAGE_ASPECT_DEPTH_BIT;
    // Formats with stencil report both aspects, since a barrier on a combined image has to name
    // both unless separate layouts are enabled.
    case VK_FORMAT_D24_UNORM_S8_UINT:
    case VK_FORMAT_D32_SFLOAT_S8_UINT:
        return VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT;
    default:
        return VK_IMAGE_ASPECT_COLOR_BIT;
    }
}

bool IsIntegerFormat(VkFormat format) {
    // The kind decides, not the first row found: VK_FORMAT_R16G16_SINT stands in a Typeless row
    // and in an Integer one, and the second makes the answer true.
    return std::ranges::any_of(k_formats, [format](const FormatRow_t& row) {
        return row.format == format && row.info.eKind == Integer;
    });
}

} // namespace gpu
