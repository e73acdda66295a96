#pragma once

#include <volk.h>

#include <memory>
#include <string>
#include <vector>

/// The client's own Vulkan instance. It proves that the extensions asked of applications can be
/// had, and keeps the drivers loaded. With LUMETRA_VKVALIDATION=1 it runs under the validation
/// layers, whose errors go to the log.
class CInteropInstance {
public:
    /// Null, and a log line, unless every extension is there. The loader must be loaded.
    static std::unique_ptr<CInteropInstance>
    CreateInteropVulkanInstance(std::vector<std::string> extensions);

    CInteropInstance(const CInteropInstance&) = delete;
    ~CInteropInstance();

private:
    CInteropInstance(VkInstance instance, bool bReport);

    const VkInstance m_instance;
    VkDebugReportCallbackEXT m_callback = VK_NULL_HANDLE;
};
