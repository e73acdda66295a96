#pragma once

#include "appcore/openxr/bindings/graphicsrequirements.h"
#include "lattice/compositionclient.h"

#include <map>

/// The road straight to the display runtime's host. It takes Direct3D 11 devices, and the Vulkan
/// devices that it has created itself.
class CQxrGraphicsRequirementsZentra final : public IXrGraphicsRequirements {
public:
    bool Init() override;

    std::string GetVulkanInstanceExtensions() override { return {}; }
    std::string GetVulkanDeviceExtensions() override { return {}; }
    XrResult GetVulkanGraphicsDevice(VkInstance instance, VkPhysicalDevice& device) override;
    XrResult CreateVulkanInstance(const XrVulkanInstanceCreateInfoKHR& info, VkInstance& instance,
                                  VkResult& eResult) override;
    XrResult CreateVulkanDevice(const XrVulkanDeviceCreateInfoKHR& info, VkDevice& device,
                                VkResult& eResult) override;

    std::unique_ptr<IXrBinding> CreateXrBinding(const XrBaseInStructure& graphicsBinding) override;
    std::unique_ptr<CQxrCompositor> CreateCompositor(CQxrSession& session) override;

    // Nothing for an object that was not created here.
    /// Gives it adopted already.
    std::optional<lattice::CVkDevice> GetVulkanInstanceInfo(VkInstance instance) const;
    /// Gives its extensions.
    std::optional<std::vector<std::string>> GetVulkanDeviceInfo(VkDevice device) const;

private:
    XrResult GetAdapterLuid(uint64_t& ulLuid) override;
    XrVersion GetMaxVulkanVersion() const override { return XR_MAKE_VERSION(1, 4, 0); }

    template <class Key, class Value>
    std::optional<Value> Find(const std::map<Key, Value>& table, Key key) const;

    lattice::CCompositionClient m_client;

    mutable std::mutex m_tableMutex;
    std::map<VkInstance, lattice::CVkDevice> m_instances;
    std::map<VkPhysicalDevice, VkInstance> m_physicalDevices;
    std::map<VkDevice, std::vector<std::string>> m_devices;
};
