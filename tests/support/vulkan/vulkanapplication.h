#pragma once

#include "vrcommon/vrrenderer/vulkan/vulkanqueues.h"

namespace support {

/// The instance, device and queue of a Vulkan 1.0 application that turns on those of the extensions
/// that the runtime asks for which the device has, and no feature. It runs under the validation
/// layer with synchronisation checks, and each finding, a leak at the end too, fails the test.
/// An application of a later version leaves out the device extensions that its core has taken in.
class CVulkanApplication {
public:
    /// Throws when there is no such device. Benchmarks go without validation. A further layer,
    /// where named, lies between the application and the validation.
    explicit CVulkanApplication(bool bValidate = true, const std::string& sLayer = {},
                                uint32_t unApiVersion = VK_API_VERSION_1_0);
    ~CVulkanApplication();
    CVulkanApplication(const CVulkanApplication&) = delete;
    CVulkanApplication& operator=(const CVulkanApplication&) = delete;

    const VulkanQueueData_t& GetQueue() const { return m_queue; }
    const VulkanFunctions_t* operator->() const { return &m_functions; }

private:
    void CreateInstance(bool bValidate, const std::string& sLayer, uint32_t unApiVersion);
    void CreateDevice(uint32_t unApiVersion);

    VulkanQueueData_t m_queue;
    VkDebugUtilsMessengerEXT m_messenger = VK_NULL_HANDLE;
    VulkanFunctions_t m_functions{};
};

} // namespace support
