/*
 * Builds a minimal Vulkan device by hand: instance, first GPU, one queue, and separate memory for
 * an image. The order is fixed by volk, which has to load each level's functions before they can
 * be called: the loader, then the instance, then the device.
 */
#include "support/barevulkan.h"

#include <stdexcept>
#include <string>

namespace bench {

void Require(VkResult result) {
    // Vulkan's errors are negative. Positive codes such as VK_INCOMPLETE are qualified successes
    // and pass.
    if (result < VK_SUCCESS)
        throw std::runtime_error("A Vulkan call failed with " + std::to_string(result));
}

VkPhysicalDevice OpenFirstPhysicalDevice() {
    Require(volkInitialize());
    const VkApplicationInfo application{.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO,
                                        .apiVersion = VK_API_VERSION_1_2};
    const VkInstanceCreateInfo instanceInfo{.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO,
                                            .pApplicationInfo = &application};
    VkInstance instance;
    Require(vkCreateInstance(&instanceInfo, nullptr, &instance));
    volkLoadInstanceOnly(instance);

    // Asks for one GPU at most. With several present the call returns VK_INCOMPLETE, which Require
    // accepts.
    uint32_t unCount = 1;
    VkPhysicalDevice physicalDevice;
    Require(vkEnumeratePhysicalDevices(instance, &unCount, &physicalDevice));
    return physicalDevice;
}

BareDevice_t CreateBareDevice() {
    BareDevice_t bare{.physicalDevice = OpenFirstPhysicalDevice()};
    const float flPriority = 1.0f;
    // The family index is left at zero, matching the family passed to vkGetDeviceQueue below.
    const VkDeviceQueueCreateInfo queueInfo{.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO,
                                            .queueCount = 1,
                                            .pQueuePriorities = &flPriority};
    const VkDeviceCreateInfo deviceInfo{.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO,
                                        .queueCreateInfoCount = 1,
                                        .pQueueCreateInfos = &queueInfo};
    Require(vkCreateDevice(bare.physicalDevice, &deviceInfo, nullptr, &bare.device));
    volkLoadDevice(bare.device);
    vkGetDeviceQueue(bare.device, 0, 0, &bare.queue);
    return bare;
}

void BindOwnMemory(const BareDevice_t& bare, VkImage image) {
    VkMemoryRequirements requirements;
    vkGetImageMemoryRequirements(bare.device, image, &requirements);
    uint32_t unType = 0;
    // Takes the lowest set bit: for bits 1100 it skips types 0 and 1 and stops at 2. Vulkan
    // guarantees at least one set bit, so the loop ends.
    while (!(requirements.memoryTypeBits & (1u << unType)))
        ++unType;
    const VkMemoryAllocateInfo memoryInfo{.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO,
                                          .allocationSize = requirements.size,
                                          .memoryTypeIndex = unType};
    VkDeviceMemory memory;
    Require(vkAllocateMemory(bare.device, &memoryInfo, nullptr, &memory));
    Require(vkBindImageMemory(bare.device, image, memory, 0));
}

} // namespace bench
