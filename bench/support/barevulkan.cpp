#include "support/barevulkan.h"

#include <stdexcept>
#include <string>

namespace bench {

void Require(VkResult result) {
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

    uint32_t unCount = 1;
    VkPhysicalDevice physicalDevice;
    Require(vkEnumeratePhysicalDevices(instance, &unCount, &physicalDevice));
    return physicalDevice;
}

} // namespace bench
