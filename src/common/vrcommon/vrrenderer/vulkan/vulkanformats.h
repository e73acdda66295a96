#pragma once

#include "gpu/format.h"
#include "vrcommon/vrrenderer/renderertypes.h"

#include <volk.h>

/// Each gives its RGBA8 format for one that the other side lacks.
VkFormat TextureFormatToVkFormat(ETextureFormat eFormat);
ETextureFormat VkFormatToTextureFormat(VkFormat eFormat);

/// For the colour and depth formats that an application's image can be shared in; else Unknown.
gpu::EFormat VkFormatToDXGIFormat(VkFormat eFormat);

/// Of a format of the renderer: depth, depth and stencil, or colour.
VkImageAspectFlags GetFormatAspects(VkFormat eFormat);

inline bool IsDepthFormat(VkFormat eFormat) {
    return GetFormatAspects(eFormat) & VK_IMAGE_ASPECT_DEPTH_BIT;
}

/// The texel or block size of a format of the renderer.
const gpu::FormatInfo_t& GetBlockInfo(VkFormat eFormat);
