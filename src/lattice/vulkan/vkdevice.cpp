/*
 * Adopts an application's instance, physical device and device, and finds the graphics queue to
 * work with. The calls build on one another: UseInstance supplies the function loader,
 * UsePhysicalDevice picks the queue family through Describe, and UseDevice fetches the queue of
 * that family.
 */
#include "lattice/vulkan/vkdevice.h"

#include "gpu/device.h"
#include "lattice/vulkan/enumerate.h"

#include <algorithm>

#define INSTANCE_FUNCTION(name) LATTICE_VK_FUNCTION(m_pfnGetProcAddr, m_graphics.instance, name)

namespace lattice {

void CVkDevice::UseInstance(VkInstance instance, PFN_vkGetInstanceProcAddr pfnGetProcAddr) {
    m_graphics.instance = instance;
    m_pfnGetProcAddr = pfnGetProcAddr;
}

std::optional<PhysicalDeviceDesc_t> CVkDevice::Describe(VkPhysicalDevice device) const {
    VkPhysicalDeviceIDProperties ids{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ID_PROPERTIES};
    // The ID properties hang on the pNext chain, so the one query fills both structures.
    VkPhysicalDeviceProperties2 properties{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2, &ids};
    INSTANCE_FUNCTION(vkGetPhysicalDeviceProperties2)(device, &properties);

    const auto families = EnumerateVulkan<VkQueueFamilyProperties>(
        INSTANCE_FUNCTION(vkGetPhysicalDeviceQueueFamilyProperties), device);
    const auto find = [&](VkQueueFlags unWith, VkQueueFlags unWithout) -> std::optional<uint32_t> {
        for (uint32_t unFamily = 0; unFamily < families.size(); ++unFamily) {
            // Bits outside the two masks are ignored. Asked for compute without graphics, a family
            // with compute and transfer matches, while one with graphics and compute does not.
            if ((families[unFamily].queueFlags & (unWith | unWithout)) == unWith)
                return unFamily;
        }
        return std::nullopt;
    };
    const auto unGraphics = find(VK_QUEUE_GRAPHICS_BIT, 0),
               unCompute = find(VK_QUEUE_COMPUTE_BIT, 0);
    if (!unGraphics || !unCompute)
        return std::nullopt;
    // The adapter number is made from the device UUID, so it can be compared only with numbers
    // made in the same way. Without a separate compute family, the first that can compute is
    // taken.
    return PhysicalDeviceDesc_t{
        device, gpu::MakeLuid(std::to_array(ids.deviceUUID)), families, *unGraphics,
        find(VK_QUEUE_COMPUTE_BIT, VK_QUEUE_GRAPHICS_BIT).value_or(*unCompute)};
}

VkPhysicalDevice CVkDevice::FindBestPhysicalDevice(uint64_t ulAdapterLuid) const {
    for (const VkPhysicalDevice device : EnumerateVulkan<VkPhysicalDevice>(
             INSTANCE_FUNCTION(vkEnumeratePhysicalDevices), m_graphics.instance)) {
        if (const auto desc = Describe(device); desc && desc->ulLuid == ulAdapterLuid)
            return device;
    }
    return VK_NULL_HANDLE;
}

bool CVkDevice::UsePhysicalDevice(VkPhysicalDevice device) {
    const auto desc = device ? Describe(device) : std::nullopt;
    if (!desc)
        return false;
    // Reached only by a usable device, so a refused one leaves the earlier choice as it was.
    m_physical = *desc;
    m_graphics.physicalDevice = device;
    m_graphics.unQueueFamily = desc->unGraphicsFamily;
    return true;
}

bool CVkDevice::UseDevice(VkDevice device, const std::vector<std::string>& extensions) {
    if (std::ranges::count(extensions, VK_KHR_EXTERNAL_MEMORY_FD_EXTENSION_NAME) == 0)
        return false;
    m_graphics.device = device;
    // The device must have been created with at least one queue of this family; the first is
    // taken.
    INSTANCE_FUNCTION(vkGetDeviceQueue)(device, m_graphics.unQueueFamily, 0, &m_graphics.queue);
    return m_graphics.queue;
}

} // namespace lattice
