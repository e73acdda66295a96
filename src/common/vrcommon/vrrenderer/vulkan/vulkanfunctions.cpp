#include "vrcommon/vrrenderer/vulkan/vulkanfunctions.h"

#include <mutex>

bool LoadVulkanLoader() {
    static const bool s_bLoaded = vkGetInstanceProcAddr || volkInitialize() == VK_SUCCESS;
    return s_bLoaded;
}

bool VulkanFunctions_t::Load(VkInstance instance, VkDevice device) {
    if (!LoadVulkanLoader())
        return false;

    // volk fills device tables through this global. It is the loader's own, for every instance.
    static std::once_flag s_once;
    std::call_once(s_once, [&] {
        if (!vkGetDeviceProcAddr)
            vkGetDeviceProcAddr = reinterpret_cast<PFN_vkGetDeviceProcAddr>(
                vkGetInstanceProcAddr(instance, "vkGetDeviceProcAddr"));
    });
    volkLoadDeviceTable(this, device);

#define VR_LOAD_FROM_INSTANCE(name)                                                                \
    name = reinterpret_cast<PFN_##name>(vkGetInstanceProcAddr(instance, #name));
    VR_VULKAN_INSTANCE_FUNCTIONS(VR_LOAD_FROM_INSTANCE)
    // A device may answer for these even where the instance has not enabled them.
    VR_VULKAN_DEBUG_UTILS_FUNCTIONS(VR_LOAD_FROM_INSTANCE)
    return true;
}
