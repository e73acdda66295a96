#pragma once

// XR_KHR_D3D11_enable and XR_KHR_D3D12_enable, with the gpu layer's objects for Direct3D's.

#include "outside/openxr.h"

namespace gpu {
class IContext;
class IDevice;
class ITexture;
} // namespace gpu

enum class EFeatureLevel : uint32_t { Level11_0 = 0xB000, Level12_0 = 0xC000 };

template <XrStructureType eType>
struct XrGraphicsRequirementsDirect3D {
    XrStructureType type;
    void* next;
    uint64_t adapterLuid;
    EFeatureLevel minFeatureLevel;
};
using XrGraphicsRequirementsD3D11KHR =
    XrGraphicsRequirementsDirect3D<XR_TYPE_GRAPHICS_REQUIREMENTS_D3D11_KHR>;
using XrGraphicsRequirementsD3D12KHR =
    XrGraphicsRequirementsDirect3D<XR_TYPE_GRAPHICS_REQUIREMENTS_D3D12_KHR>;

struct XrGraphicsBindingD3D11KHR {
    XrStructureType type;
    const void* next;
    gpu::IDevice* device;
};

struct XrGraphicsBindingD3D12KHR {
    XrStructureType type;
    const void* next;
    gpu::IDevice* device;
    gpu::IContext* queue; ///< The device's immediate context.
};

template <XrStructureType eType>
struct XrSwapchainImageDirect3D {
    XrStructureType type;
    void* next;
    gpu::ITexture* texture;
};
using XrSwapchainImageD3D11KHR = XrSwapchainImageDirect3D<XR_TYPE_SWAPCHAIN_IMAGE_D3D11_KHR>;
using XrSwapchainImageD3D12KHR = XrSwapchainImageDirect3D<XR_TYPE_SWAPCHAIN_IMAGE_D3D12_KHR>;

XR_STRUCTURE_TYPE_OF(XrGraphicsRequirementsD3D11KHR, XR_TYPE_GRAPHICS_REQUIREMENTS_D3D11_KHR)
XR_STRUCTURE_TYPE_OF(XrGraphicsRequirementsD3D12KHR, XR_TYPE_GRAPHICS_REQUIREMENTS_D3D12_KHR)
XR_STRUCTURE_TYPE_OF(XrSwapchainImageD3D11KHR, XR_TYPE_SWAPCHAIN_IMAGE_D3D11_KHR)
XR_STRUCTURE_TYPE_OF(XrSwapchainImageD3D12KHR, XR_TYPE_SWAPCHAIN_IMAGE_D3D12_KHR)

using PFN_xrGetD3D11GraphicsRequirementsKHR = XrResult (*)(
    XrInstance instance, XrSystemId systemId, XrGraphicsRequirementsD3D11KHR* graphicsRequirements);
using PFN_xrGetD3D12GraphicsRequirementsKHR = XrResult (*)(
    XrInstance instance, XrSystemId systemId, XrGraphicsRequirementsD3D12KHR* graphicsRequirements);
