#pragma once

#include "outside/openxrdirect3d.h"
#include "outside/openxrplatform.h"

#include <memory>
#include <string>

class CQxrCompositor;
class CQxrSession;
class IXrBinding;

/// An instance's road to the display: what it asks of the application's graphics API, and the
/// bindings and back-ends of its sessions.
class IXrGraphicsRequirements {
public:
    virtual ~IXrGraphicsRequirements() = default;

    virtual bool Init() = 0;

    /// An application asks for the requirements before it creates a session: what the road's
    /// sessions need and takes long to start is started here, so that it runs beside the
    /// application's own graphics start. Nothing, for a road that has no such thing.
    virtual void PrepareForSession() {}

    XrResult GetGraphicsRequirements(XrGraphicsRequirementsD3D11KHR& requirements);
    XrResult GetD3D12GraphicsRequirements(XrGraphicsRequirementsD3D12KHR& requirements);
    XrResult GetOpenGLGraphicsRequirements(XrGraphicsRequirementsOpenGLKHR& requirements);
    XrResult GetVulkanGraphicsRequirements(XrGraphicsRequirementsVulkanKHR& requirements);

    /// Names, separated by spaces.
    virtual std::string GetVulkanInstanceExtensions() = 0;
    virtual std::string GetVulkanDeviceExtensions() = 0;

    virtual XrResult GetVulkanGraphicsDevice(VkInstance instance, VkPhysicalDevice& device) = 0;
    virtual XrResult CreateVulkanInstance(const XrVulkanInstanceCreateInfoKHR& info,
                                          VkInstance& instance, VkResult& eResult) = 0;
    virtual XrResult CreateVulkanDevice(const XrVulkanDeviceCreateInfoKHR& info, VkDevice& device,
                                        VkResult& eResult) = 0;

    /// Null for a graphics API that this road does not serve. It is yet to be initialised.
    virtual std::unique_ptr<IXrBinding>
    CreateXrBinding(const XrBaseInStructure& graphicsBinding) = 0;

    /// For the session's binding, which is one of this object's.
    virtual std::unique_ptr<CQxrCompositor> CreateCompositor(CQxrSession& session) = 0;

protected:
    /// Of the adapter that the display is on.
    virtual XrResult GetAdapterLuid(uint64_t& ulLuid) = 0;
    virtual XrVersion GetMaxVulkanVersion() const = 0;
};

/// Of the kind that the settings choose. It is yet to be initialised.
std::unique_ptr<IXrGraphicsRequirements> CreateGraphicsRequirements();
