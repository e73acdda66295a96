/*
 * Declares the graphics requirements for sessions that go through the compositor process, together
 * with the two Vulkan handles that its methods pass on from one call to the next.
 */
#pragma once

#include "appcore/openxr/bindings/graphicsrequirements.h"

#include <atomic>

/// The road through the compositor process, for every graphics API.
class CQxrGraphicsRequirementsTandril final : public IXrGraphicsRequirements {
public:
    bool Init() override;
    /// Starts the compositor.
    void PrepareForSession() override;

    XrResult GetAdapterLuid(uint64_t& ulLuid) override;
    // Encoded as major, minor and patch, so this stands for 1.2.0.
    XrVersion GetMaxVulkanVersion() const override { return XR_MAKE_VERSION(1, 2, 0); }
    std::string GetVulkanInstanceExtensions() override;
    std::string GetVulkanDeviceExtensions() override;
    XrResult GetVulkanGraphicsDevice(VkInstance instance, VkPhysicalDevice& device) override;
    XrResult CreateVulkanInstance(const XrVulkanInstanceCreateInfoKHR& info, VkInstance& instance,
                                  VkResult& eResult) override;
    XrResult CreateVulkanDevice(const XrVulkanDeviceCreateInfoKHR& info, VkDevice& device,
                                VkResult& eResult) override;

    std::unique_ptr<IXrBinding> CreateXrBinding(const XrBaseInStructure& graphicsBinding) override;
    std::unique_ptr<CQxrCompositor> CreateCompositor(CQxrSession& session) override;

private:
    // The application's latest.
    std::atomic<VkInstance> m_vulkanInstance = VK_NULL_HANDLE;
    // Null until GetVulkanGraphicsDevice succeeds, the only method that sets it. Each handle is
    // atomic by itself, but the two are not updated as a pair.
    std::atomic<VkPhysicalDevice> m_physicalDevice = VK_NULL_HANDLE;
};
