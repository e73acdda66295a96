#include "support/vulkan/vulkanapplication.h"

#include "vrcommon/vrrenderer/vulkan/vulkanextensions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string_view>

// Through the instance, which leaves volk's globals to the code under test.
#define INSTANCE_FUNCTION(name)                                                                    \
    reinterpret_cast<PFN_##name>(vkGetInstanceProcAddr(m_queue.instance, #name))

namespace support {
namespace {

void Require(bool bCondition, const char* pchWhat) {
    if (!bCondition)
        throw std::runtime_error(std::string("Vulkan application: no ") + pchWhat);
}

/// Of those that the runtime asks for.
constexpr std::string_view k_promotedToVulkan11[] = {
    VK_KHR_MAINTENANCE1_EXTENSION_NAME, VK_KHR_DEDICATED_ALLOCATION_EXTENSION_NAME,
    VK_KHR_GET_MEMORY_REQUIREMENTS_2_EXTENSION_NAME, VK_KHR_EXTERNAL_MEMORY_EXTENSION_NAME};

std::vector<const char*> WithExtra(const std::vector<std::string>& names, const char* pchExtra) {
    std::vector<const char*> pointers{pchExtra};
    for (const std::string& sName : names)
        pointers.push_back(sName.c_str());
    return pointers;
}

VKAPI_ATTR VkBool32 VKAPI_CALL FailTest(VkDebugUtilsMessageSeverityFlagBitsEXT,
                                        VkDebugUtilsMessageTypeFlagsEXT,
                                        const VkDebugUtilsMessengerCallbackDataEXT* pData, void*) {
    ADD_FAILURE() << pData->pMessage;
    return VK_FALSE;
}

} // namespace

CVulkanApplication::CVulkanApplication(bool bValidate, const std::string& sLayer,
                                       uint32_t unApiVersion) {
    CreateInstance(bValidate, sLayer, unApiVersion);
    CreateDevice(unApiVersion);
}

CVulkanApplication::~CVulkanApplication() {
    m_functions.vkDestroyDevice(m_queue.device, nullptr);
    INSTANCE_FUNCTION(vkDestroyDebugUtilsMessengerEXT)(m_queue.instance, m_messenger, nullptr);
    INSTANCE_FUNCTION(vkDestroyInstance)(m_queue.instance, nullptr);
}

void CVulkanApplication::CreateInstance(bool bValidate, const std::string& sLayer,
                                        uint32_t unApiVersion) {
    std::vector<std::string> names;
    Require(GetVulkanInstanceExtensionsToEnable(names), "instance extensions");
    const auto extensions = WithExtra(names, VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    std::vector<const char*> layers;
    if (!sLayer.empty())
        layers.push_back(sLayer.c_str());
    if (bValidate)
        layers.push_back("VK_LAYER_KHRONOS_validation");

    const auto eCheck = VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT;
    const VkValidationFeaturesEXT checks{.sType = VK_STRUCTURE_TYPE_VALIDATION_FEATURES_EXT,
                                         .enabledValidationFeatureCount = 1,
                                         .pEnabledValidationFeatures = &eCheck};
    const VkApplicationInfo application{.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO,
                                        .apiVersion = unApiVersion};
    const VkInstanceCreateInfo info{.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO,
                                    .pNext = bValidate ? &checks : nullptr,
                                    .pApplicationInfo = &application,
                                    .enabledLayerCount = uint32_t(layers.size()),
                                    .ppEnabledLayerNames = layers.data(),
                                    .enabledExtensionCount = uint32_t(extensions.size()),
                                    .ppEnabledExtensionNames = extensions.data()};
    Require(vkCreateInstance(&info, nullptr, &m_queue.instance) == VK_SUCCESS, "instance");

    const VkDebugUtilsMessengerCreateInfoEXT messenger{
        .sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT,
        .messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT,
        .messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT,
        .pfnUserCallback = FailTest};
    INSTANCE_FUNCTION(vkCreateDebugUtilsMessengerEXT)
    (m_queue.instance, &messenger, nullptr, &m_messenger);
}

void CVulkanApplication::CreateDevice(uint32_t unApiVersion) {
    uint32_t unCount = 1;
    INSTANCE_FUNCTION(vkEnumeratePhysicalDevices)
    (m_queue.instance, &unCount, &m_queue.physicalDevice);
    Require(m_queue.physicalDevice, "physical device");

    std::vector<std::string> names;
    // A device that lacks some of them still runs; the runtime is to share with it another way,
    // or to say why it cannot.
    GetVulkanDeviceExtensionsToEnable(m_queue.physicalDevice, names);
    auto extensions = WithExtra(names, VK_KHR_MAINTENANCE1_EXTENSION_NAME);
    if (unApiVersion >= VK_API_VERSION_1_1)
        std::erase_if(extensions, [](std::string_view svName) {
            return std::ranges::count(k_promotedToVulkan11, svName) != 0;
        });

    const float flPriority = 1.0f;
    const VkDeviceQueueCreateInfo queue{.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO,
                                        .queueFamilyIndex = m_queue.unQueueFamily,
                                        .queueCount = 1,
                                        .pQueuePriorities = &flPriority};
    const VkDeviceCreateInfo info{.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO,
                                  .queueCreateInfoCount = 1,
                                  .pQueueCreateInfos = &queue,
                                  .enabledExtensionCount = uint32_t(extensions.size()),
                                  .ppEnabledExtensionNames = extensions.data()};
    const auto pfnCreate = INSTANCE_FUNCTION(vkCreateDevice);
    Require(pfnCreate(m_queue.physicalDevice, &info, nullptr, &m_queue.device) == VK_SUCCESS &&
                m_functions.Load(m_queue.instance, m_queue.device),
            "device");
    m_functions.vkGetDeviceQueue(m_queue.device, m_queue.unQueueFamily, 0, &m_queue.queue);
}

} // namespace support
