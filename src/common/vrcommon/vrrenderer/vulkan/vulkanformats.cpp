/*
 * Translates between the renderer's texture formats, Vulkan's and DXGI's, and gives a Vulkan
 * format's aspects and block size. Both directions between texture and Vulkan formats search one
 * table, k_formats; the DXGI answers go through the texture format as a middle step.
 */
#include "vrcommon/vrrenderer/vulkan/vulkanformats.h"

#include "vrcommon/vrrenderer/textureformats.h"

#include <algorithm>

namespace {

// Each row of VR_TEXTURE_FORMATS becomes a pair here, without its dxgi column.
#define VR_VULKAN_FORMAT(format, dxgi, vulkan) {TextureFormat_##format, VK_FORMAT_##vulkan},
constexpr std::pair<ETextureFormat, VkFormat> k_formats[] = {VR_TEXTURE_FORMATS(VR_VULKAN_FORMAT)};

constexpr VkFormat k_shareableFormats[] = {
    VK_FORMAT_R8G8B8A8_UNORM,
    VK_FORMAT_R8G8B8A8_SRGB,
    VK_FORMAT_B8G8R8A8_UNORM,
    VK_FORMAT_B8G8R8A8_SRGB,
    VK_FORMAT_A2B10G10R10_UNORM_PACK32,
    VK_FORMAT_R16G16B16A16_SFLOAT,
    VK_FORMAT_R32G32B32_SFLOAT,
    VK_FORMAT_R32G32B32A32_SFLOAT,
    VK_FORMAT_D16_UNORM,
    VK_FORMAT_D32_SFLOAT,
    VK_FORMAT_D24_UNORM_S8_UINT,
    VK_FORMAT_D32_SFLOAT_S8_UINT,
};

} // namespace

VkFormat TextureFormatToVkFormat(ETextureFormat eFormat) {
    for (const auto& [eTextureFormat, eVkFormat] : k_formats) {
        // A row without a Vulkan format is passed over, so that the caller gets RGBA8 instead of
        // VK_FORMAT_UNDEFINED.
        if (eTextureFormat == eFormat && eVkFormat != VK_FORMAT_UNDEFINED)
            return eVkFormat;
    }
    return VK_FORMAT_R8G8B8A8_UNORM;
}

ETextureFormat VkFormatToTextureFormat(VkFormat eFormat) {
    // The first matching row wins, so where texture formats share a Vulkan format the order of the
    // list decides.
    for (const auto& [eTextureFormat, eVkFormat] : k_formats) {
        if (eVkFormat == eFormat && eFormat != VK_FORMAT_UNDEFINED)
            return eTextureFormat;
    }
    return TextureFormat_R8G8B8A8;
}

gpu::EFormat VkFormatToDXGIFormat(VkFormat eFormat) {
    // The list is checked first because the lookup turns an unknown format into RGBA8, which would
    // then pass for shareable.
    return std::ranges::count(k_shareableFormats, eFormat)
               ? TextureFormatToDXGI(VkFormatToTextureFormat(eFormat))
               : gpu::EFormat::Unknown;
}

VkImageAspectFlags GetFormatAspects(VkFormat eFormat) {
    switch (eFormat) {
    case VK_FORMAT_D16_UNORM:
    case VK_FORMAT_D32_SFLOAT:
        return VK_IMAGE_ASPECT_DEPTH_BIT;
    case VK_FORMAT_D24_UNORM_S8_UINT:
    case VK_FORMAT_D32_SFLOAT_S8_UINT:
        return VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT;
    default:
        return VK_IMAGE_ASPECT_COLOR_BIT;
    }
}

const gpu::FormatInfo_t& GetBlockInfo(VkFormat eFormat) {
    switch (eFormat) {
    case VK_FORMAT_BC4_UNORM_BLOCK:
        return *gpu::GetFormatInfo(gpu::EFormat::BC4_UNorm);
    // Both BC7 variants store 16 bytes for a block of 4x4 texels, so one entry serves them.
    case VK_FORMAT_BC7_UNORM_BLOCK:
    case VK_FORMAT_BC7_SRGB_BLOCK:
        return *gpu::GetFormatInfo(gpu::EFormat::BC7_UNorm);
    default:
        // The other formats without a DXGI twin are all packed into 32 bits.
        const gpu::EFormat eTwin = TextureFormatToDXGI(VkFormatToTextureFormat(eFormat));
        return *gpu::GetFormatInfo(eTwin != gpu::EFormat::Unknown ? eTwin : gpu::EFormat::R32_UInt);
    }
}
