/*
 * Chooses which road to the display an instance takes and fills in the version ranges that an
 * application must meet. The OpenGL range and the Direct3D feature levels are the same for both
 * roads, while the adapter and the highest Vulkan version come from the chosen road through its
 * virtual methods.
 */
#include "appcore/openxr/bindings/graphicsrequirements.h"

#include "appcore/openxr/backends/tandril/requirementstandril.h"
#include "appcore/openxr/backends/zentra/requirementszentra.h"
#include "tandril/settings.h"
#include "vrcommon/context/interfacecontext.h"

std::unique_ptr<IXrGraphicsRequirements> CreateGraphicsRequirements() {
    // The setting is read at each call, so a change affects only objects created afterwards.
    if (vr_internal::VRSettings()->GetBool("lumetra", "useZentra"))
        return std::make_unique<CQxrGraphicsRequirementsZentra>();
    return std::make_unique<CQxrGraphicsRequirementsTandril>();
}

XrResult IXrGraphicsRequirements::GetOpenGLGraphicsRequirements(
    XrGraphicsRequirementsOpenGLKHR& requirements) {
    requirements.minApiVersionSupported = XR_MAKE_VERSION(4, 3, 0);
    requirements.maxApiVersionSupported = XR_MAKE_VERSION(4, 6, 0);
    return XR_SUCCESS;
}

XrResult IXrGraphicsRequirements::GetVulkanGraphicsRequirements(
    XrGraphicsRequirementsVulkanKHR& requirements) {
    requirements.minApiVersionSupported = XR_MAKE_VERSION(1, 0, 0);
    requirements.maxApiVersionSupported = GetMaxVulkanVersion();
    return XR_SUCCESS;
}

XrResult
IXrGraphicsRequirements::GetGraphicsRequirements(XrGraphicsRequirementsD3D11KHR& requirements) {
    requirements.minFeatureLevel = EFeatureLevel::Level11_0;
    // The feature level is already written when this fails, so the structure counts only if the
    // result is a success.
    return GetAdapterLuid(requirements.adapterLuid);
}

XrResult IXrGraphicsRequirements::GetD3D12GraphicsRequirements(
    XrGraphicsRequirementsD3D12KHR& requirements) {
    requirements.minFeatureLevel = EFeatureLevel::Level12_0;
    return GetAdapterLuid(requirements.adapterLuid);
}
