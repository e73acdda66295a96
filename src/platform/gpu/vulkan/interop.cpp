/*
 * Lets a Vulkan device that belongs to the application use this layer's shared textures and
 * buffers. ExportMemory describes a resource's memory with a descriptor, and ImportIntoVulkan uses
 * that to build a matching image or buffer on the other device and bind it to the same memory.
 * MakeOwnershipBarrier then makes the barriers that pass the resource between queue families.
 */
#include "gpu/interop.h"

#include "gpu/vulkan/buffer.h"
#include "gpu/vulkan/texture.h"

namespace gpu {
namespace {

// Looks the function up by name on the target's own device at each use, since pointers loaded for
// this layer's device must not be called with another. GPU_FOREIGN(foreign, vkCreateImage) yields
// a PFN_vkCreateImage.
#define GPU_FOREIGN(target, function)                                                              \
    reinterpret_cast<PFN_##function>((target).pfnGetDeviceProcAddr((target).device, #function))

// A transfer of ownership takes a release on one side and a matching acquire on the other. For
// family 0, the acquire goes from external to 0 and the release from 0 to external. Each sets the
// access mask for its own side only, as Vulkan ignores the other one in such a transfer.
template <typename Barrier>
Barrier MakeBarrier(VkStructureType type, EOwnership eChange, uint32_t unQueueFamily) {
    if (eChange == EOwnership::Acquire) {
        return {.sType = type,
                .dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT,
                .srcQueueFamilyIndex = VK_QUEUE_FAMILY_EXTERNAL,
                .dstQueueFamilyIndex = unQueueFamily};
    }
    return {.sType = type,
            .srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT,
            .srcQueueFamilyIndex = unQueueFamily,
            .dstQueueFamilyIndex = VK_QUEUE_FAMILY_EXTERNAL};
}

/// Leaves what it made in `imported`, also after a failure.
VkResult Import(const ForeignDevice_t& foreign, const IBuffer* pBuffer,
                const ExternalMemory_t& external, Imported_t& imported) {
    const VkDevice device = foreign.device;
    // A null pBuffer selects the image path. The handle of the other kind is not written, so it
    // stays null as the caller set it, and both can be passed to ImportMemory.
    VkResult result = pBuffer ? CreateVkBuffer(GPU_FOREIGN(foreign, vkCreateBuffer), device,
                                               pBuffer->GetDesc().unSize, true, &imported.buffer)
                              : CreateVkImage(GPU_FOREIGN(foreign, vkCreateImage), device,
                                              external.image, true, {}, &imported.image);
    if (result == VK_SUCCESS)
        result = ImportMemory(GPU_FOREIGN(foreign, vkAllocateMemory), device, external,
                              imported.image, imported.buffer, imported.memory);
    if (result != VK_SUCCESS)
        return result;
    return pBuffer ? GPU_FOREIGN(foreign, vkBindBufferMemory)(device, imported.buffer,
                                                              imported.memory, 0)
                   : GPU_FOREIGN(foreign, vkBindImageMemory)(device, imported.image,
                                                             imported.memory, 0);
}

} // namespace

std::optional<ExternalMemory_t> ExportMemory(IResource& resource) {
    std::optional<ExternalMemory_t> external;
    if (auto* pTexture = dynamic_cast<CTexture*>(&resource); pTexture && pTexture->GetShared()) {
        external = GetExternalMemory(*pTexture->GetShared());
        // The importer must create its image with the same parameters for the memory layout to
        // agree.
        external->image = pTexture->GetImage()->GetParameters();
    } else if (auto* pBuffer = dynamic_cast<CBuffer*>(&resource); pBuffer && pBuffer->GetShared()) {
        external = GetExternalMemory(*pBuffer->GetShared());
        external->bufferUsage = k_bufferUsage;
    }
    // A shared resource can still come without a descriptor, so both are checked. The message
    // below names the cause: a value without a descriptor means too many open files, no value
    // means the resource is not shared.
    if (external && external->descriptor)
        return external;
    Log(ELogLevel::Error, "Cannot export a resource: %s",
        external ? "there are too many open files" : "it is not shared");
    return std::nullopt;
}

void GiveBackMappedPages(ITexture& texture) {
    auto* pTexture = dynamic_cast<CTexture*>(&texture);
    // The pointer is tested in the loop condition, so a texture of another class is left alone.
    for (uint32_t unPlane = 0; pTexture && unPlane < pTexture->GetPlanes().unCount; ++unPlane)
        pTexture->GetImage(unPlane)->GiveBackMappedPages();
}

VkResult ImportIntoVulkan(const ForeignDevice_t& device, IResource& resource,
                          Imported_t& imported) {
    // Clearing first is what lets the cleanup below run after a failure at any stage: Vulkan's
    // destroy and free calls ignore null handles.
    imported = {};
    const auto external = ExportMemory(resource);
    if (!external)
        return VK_ERROR_INVALID_EXTERNAL_HANDLE;
    const VkResult result = Import(device, dynamic_cast<CBuffer*>(&resource), *external, imported);
    if (Check(result, "Importing into the application's device") != EResult::Ok) {
        // The image and buffer go before the memory they may be bound to. Clearing the structure
        // afterwards keeps the caller from destroying the same handles again; after a success they
        // are the caller's to destroy.
        GPU_FOREIGN(device, vkDestroyImage)(device.device, imported.image, nullptr);
        GPU_FOREIGN(device, vkDestroyBuffer)(device.device, imported.buffer, nullptr);
        GPU_FOREIGN(device, vkFreeMemory)(device.device, imported.memory, nullptr);
        imported = {};
    }
    return result;
}

VkImageMemoryBarrier MakeOwnershipBarrier(EOwnership eChange, uint32_t unQueueFamily, VkImage image,
                                          VkFormat format) {
    auto barrier = MakeBarrier<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER,
                                                     eChange, unQueueFamily);
    // Equal layouts mean no transition, so the image has to be in the general layout when it is
    // handed over, in either direction.
    barrier.oldLayout = barrier.newLayout = VK_IMAGE_LAYOUT_GENERAL;
    barrier.image = image;
    barrier.subresourceRange = {GetAspects(format), 0, VK_REMAINING_MIP_LEVELS, 0,
                                VK_REMAINING_ARRAY_LAYERS};
    return barrier;
}

VkBufferMemoryBarrier MakeOwnershipBarrier(EOwnership eChange, uint32_t unQueueFamily,
                                           VkBuffer buffer) {
    auto barrier = MakeBarrier<VkBufferMemoryBarrier>(VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER,
                                                      eChange, unQueueFamily);
    barrier.buffer = buffer;
    // With the offset left at zero, this covers the entire buffer.
    barrier.size = VK_WHOLE_SIZE;
    return barrier;
}

} // namespace gpu
