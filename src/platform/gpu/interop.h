#pragma once

#include "gpu/device.h"
#include "os/filedescriptor.h"

#include <vulkan/vulkan_core.h>

/// Shared textures and buffers on an application's own Vulkan device or OpenGL context.
///
/// Between uses a shared image is in VK_IMAGE_LAYOUT_GENERAL, and a shared resource is owned by
/// VK_QUEUE_FAMILY_EXTERNAL. One use is:
///
///     pKeyedMutex->AcquireSync(0, timeout);
///     // Submit the acquire barrier, the work and the release barrier, with a fence.
///     context.WaitForExternal([=](Timeout_t wait) { return /* the fence has signalled */; });
///     pKeyedMutex->ReleaseSync(0);
///
/// OpenGL needs no barriers, and calls glFinish in place of WaitForExternal. The mutex may be that
/// of another resource. Keep the resource open for as long as its import is in use.
namespace gpu {

/// VK_FORMAT_UNDEFINED for NV12, P010 and for numbers that are not formats.
GPU_API VkFormat ToVkFormat(EFormat eFormat);

/// What differs between our images. All are two-dimensional, optimally tiled and exclusive.
struct ImageParameters_t {
    VkImageCreateFlags flags = 0;
    VkFormat format = VK_FORMAT_UNDEFINED;
    VkExtent2D extent{};
    uint32_t unMipLevels = 1;
    uint32_t unArrayLayers = 1;
    VkSampleCountFlagBits samples = VK_SAMPLE_COUNT_1_BIT;
    VkImageUsageFlags usage = 0;
};

/// The memory of a shared resource: an opaque descriptor of a dedicated allocation, with the
/// resource at offset zero. It imports only on the adapter and driver that IDevice::GetAdapter
/// names. For OpenGL, set GL_DEDICATED_MEMORY_OBJECT_EXT and keep the default optimal tiling.
struct ExternalMemory_t {
    os::CFileDescriptor descriptor; ///< A successful import takes it over: Release it then.
    uint64_t ulSize = 0;
    uint32_t unMemoryType = 0;
    ImageParameters_t image;            ///< Of a texture. An import must repeat them exactly.
    VkBufferUsageFlags bufferUsage = 0; ///< Of a buffer.
};

/// Nothing, and a log line, for a resource that is not shared.
GPU_API std::optional<ExternalMemory_t> ExportMemory(IResource& resource);

/// For a device that reads a shared texture now and then, which another device draws into: on a
/// device on the processor every device that opens the memory maps it anew, so after a read this
/// device's mapping gives back its pages. What they hold stays, and the next read maps them again.
/// Nothing on a GPU of its own. The reads must have finished.
GPU_API void GiveBackMappedPages(ITexture& texture);

/// An application's device. It has VK_KHR_external_memory_fd enabled, and Vulkan 1.1 or
/// VK_KHR_dedicated_allocation.
struct ForeignDevice_t {
    VkDevice device = VK_NULL_HANDLE;
    PFN_vkGetDeviceProcAddr pfnGetDeviceProcAddr = nullptr;
};

/// The caller destroys the image or buffer, and frees the memory.
struct Imported_t {
    VkImage image = VK_NULL_HANDLE;
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
};

/// Makes the image or buffer on that device. A failure leaves nothing behind, and is logged.
GPU_API VkResult ImportIntoVulkan(const ForeignDevice_t& device, IResource& resource,
                                  Imported_t& imported);

enum class EOwnership { Acquire, Release };

/// The barriers around a use. Record them with VK_PIPELINE_STAGE_ALL_COMMANDS_BIT on both sides.
GPU_API VkImageMemoryBarrier MakeOwnershipBarrier(EOwnership eChange, uint32_t unQueueFamily,
                                                  VkImage image, VkFormat format);
GPU_API VkBufferMemoryBarrier MakeOwnershipBarrier(EOwnership eChange, uint32_t unQueueFamily,
                                                   VkBuffer buffer);

} // namespace gpu
