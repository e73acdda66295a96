#pragma once

#include "vrcommon/vrrenderer/vulkan/vulkanqueues.h"

namespace support {

/// The instance, device and queue of a Vulkan 1.0 application that turns on the extensions that the
/// runtime asks for, and no feature. It runs under the validation layer with synchronisation
/// checks, and each finding, a leak at the end too, fails the test.
class CVulkanApplication {
public:
    /// Throws when there is no such device. Benchmarks go without validation.
    explicit CVulkanApplication(bool bValidate = true);
    ~CVulkanApplication();
    CVulkanApplication(const CVulkanApplication&) = delete;
    CVulkanApplication& operator=(const CVulkanApplication&) = delete;

    const VulkanQueueData_t& GetQueue() const { return m_queue; }
    const VulkanFunctions_t* operator->() const { return &m_functions; }

private:
    void CreateInstance(bool bValidate);
    void CreateDevice();

    VulkanQueueData_t m_queue;
    VkDebugUtilsMessengerEXT m_messenger = VK_NULL_HANDLE;
    VulkanFunctions_t m_functions{};
};

} // namespace support
