/*
 * Answers the OpenXR calls about D3D11, D3D12, OpenGL and Vulkan by passing them to the
 * IXrGraphicsRequirements object that the instance owns. An entry point first resolves the
 * instance handle, then takes `requirements` from that instance and fails with
 * XR_ERROR_SYSTEM_INVALID if there is none. Successful requirement and Vulkan device queries are
 * also recorded in the instance's GraphicsQueries_t, whose two flags tell what the application has
 * asked so far. The remaining Vulkan calls list extensions or create Vulkan objects and leave
 * those flags alone.
 */
#include "appcore/openxr/bindings/graphicsrequirements.h"
#include "appcore/openxr/core/arguments.h"
#include "appcore/openxr/core/entrypoints.h"
#include "appcore/openxr/instance/instance.h"

// What an application asks about its graphics API before it creates a session.

/// Declares `requirements`, which only an instance with a system has.
#define QXR_REQUIRE_GRAPHICS(instance, operation)                                                  \
    if (!instance.GetGraphicsRequirements())                                                       \
        return QXR_ERROR(XR_ERROR_SYSTEM_INVALID, "CQxrInstance::%s failed: Invalid system.\n",    \
                         operation);                                                               \
    IXrGraphicsRequirements& requirements = *instance.GetGraphicsRequirements()

namespace {

// Shares one body among the graphics APIs: `fill` is the member function that writes the structure
// of one API, and Structure is deduced from both arguments, so a mismatched pair does not compile.
template <class Structure>
XrResult GetGraphicsRequirements(CQxrInstance& instance, Structure* pStructure,
                                 XrResult (IXrGraphicsRequirements::*fill)(Structure&)) {
    // The system is checked before the structure, so an instance without a system gives
    // XR_ERROR_SYSTEM_INVALID even when pStructure is bad.
    QXR_REQUIRE_GRAPHICS(instance, "GetGraphicsRequirements");
    QXR_VALIDATE(IsValidStructure(pStructure));
    QXR_TRY((requirements.*fill)(*pStructure));
    // Set after the fill has succeeded, so a failed query does not count as having asked. Nothing
    // here clears it again.
    instance.GetGraphicsQueries().bRequirements = true;
    // Runs on each successful query, so an application that asks twice gets here twice.
    requirements.PrepareForSession();
    return XR_SUCCESS;
}

// Common end of both versions of the device query, which differ in how they carry the VkInstance.
XrResult GetVulkanGraphicsDevice(CQxrInstance& instance, VkInstance vulkanInstance,
                                 VkPhysicalDevice* pDevice) {
    QXR_REQUIRE_GRAPHICS(instance, "GetVulkanGraphicsDevice");
    // The device is passed on as a reference, so a null pDevice has to be refused before it is
    // dereferenced.
    if (!vulkanInstance || !pDevice)
        return QXR_ERROR(XR_ERROR_VALIDATION_FAILURE,
                         "CQxrInstance::GetVulkanGraphicsDevice: invalid parameter\n");
    QXR_TRY(requirements.GetVulkanGraphicsDevice(vulkanInstance, *pDevice));
    // A flag of its own: picking the device does not stand in for asking for the requirements, nor
    // the other way round.
    instance.GetGraphicsQueries().bVulkanDevice = true;
    return XR_SUCCESS;
}

} // namespace

// The system id is unnamed because it is not looked at; what decides is whether the instance has a
// system. The same holds for the other calls here that take one.
XrResult qxr_xrGetD3D11GraphicsRequirementsKHR(XrInstance hInstance, XrSystemId,
                                               XrGraphicsRequirementsD3D11KHR* pRequirements) {
    QXR_REQUIRE(CQxrInstance, instance, hInstance);
    return GetGraphicsRequirements(instance, pRequirements,
                                   &IXrGraphicsRequirements::GetGraphicsRequirements);
}

XrResult qxr_xrGetD3D12GraphicsRequirementsKHR(XrInstance hInstance, XrSystemId,
                                               XrGraphicsRequirementsD3D12KHR* pRequirements) {
    QXR_REQUIRE(CQxrInstance, instance, hInstance);
    return GetGraphicsRequirements(instance, pRequirements,
                                   &IXrGraphicsRequirements::GetD3D12GraphicsRequirements);
}

XrResult qxr_xrGetOpenGLGraphicsRequirementsKHR(XrInstance hInstance, XrSystemId,
                                                XrGraphicsRequirementsOpenGLKHR* pRequirements) {
    QXR_REQUIRE(CQxrInstance, instance, hInstance);
    return GetGraphicsRequirements(instance, pRequirements,
                                   &IXrGraphicsRequirements::GetOpenGLGraphicsRequirements);
}

XrResult qxr_xrGetVulkanGraphicsRequirementsKHR(XrInstance hInstance, XrSystemId,
                                                XrGraphicsRequirementsVulkanKHR* pRequirements) {
    QXR_REQUIRE(CQxrInstance, instance, hInstance);
    return GetGraphicsRequirements(instance, pRequirements,
                                   &IXrGraphicsRequirements::GetVulkanGraphicsRequirements);
}

// Version 2 fills the same structure as the first version, so it can forward unchanged and sets
// the same flag.
XrResult qxr_xrGetVulkanGraphicsRequirements2KHR(XrInstance hInstance, XrSystemId ulSystem,
                                                 XrGraphicsRequirementsVulkanKHR* pRequirements) {
    return qxr_xrGetVulkanGraphicsRequirementsKHR(hInstance, ulSystem, pRequirements);
}

// The extension names travel as one text rather than as an array, hence EnumerateText with a
// character capacity and count.
XrResult qxr_xrGetVulkanInstanceExtensionsKHR(XrInstance hInstance, XrSystemId, uint32_t unCapacity,
                                              uint32_t* punCount, char* pchBuffer) {
    QXR_REQUIRE(CQxrInstance, instance, hInstance);
    QXR_REQUIRE_GRAPHICS(instance, "GetVulkanInstanceExtensions");
    return EnumerateText(requirements.GetVulkanInstanceExtensions(), unCapacity, punCount,
                         pchBuffer);
}

XrResult qxr_xrGetVulkanDeviceExtensionsKHR(XrInstance hInstance, XrSystemId, uint32_t unCapacity,
                                            uint32_t* punCount, char* pchBuffer) {
    QXR_REQUIRE(CQxrInstance, instance, hInstance);
    QXR_REQUIRE_GRAPHICS(instance, "GetVulkanDeviceExtensions");
    return EnumerateText(requirements.GetVulkanDeviceExtensions(), unCapacity, punCount, pchBuffer);
}

XrResult qxr_xrGetVulkanGraphicsDeviceKHR(XrInstance hInstance, XrSystemId,
                                          VkInstance vulkanInstance, VkPhysicalDevice* pDevice) {
    QXR_REQUIRE(CQxrInstance, instance, hInstance);
    return GetVulkanGraphicsDevice(instance, vulkanInstance, pDevice);
}

// Here the VkInstance comes inside a structure, which must be validated before its member is read.
// A null VkInstance is caught later, in the shared function.
XrResult qxr_xrGetVulkanGraphicsDevice2KHR(XrInstance hInstance,
                                           const XrVulkanGraphicsDeviceGetInfoKHR* pInfo,
                                           VkPhysicalDevice* pDevice) {
    QXR_REQUIRE(CQxrInstance, instance, hInstance);
    QXR_VALIDATE(IsValidStructure(pInfo));
    return GetVulkanGraphicsDevice(instance, pInfo->vulkanInstance, pDevice);
}

// Reports two results: the returned XrResult for the OpenXR side and *peVulkanResult for Vulkan's
// own. A caller has to look at both, as OpenXR can succeed while Vulkan refuses.
XrResult qxr_xrCreateVulkanInstanceKHR(XrInstance hInstance,
                                       const XrVulkanInstanceCreateInfoKHR* pInfo,
                                       VkInstance* pVulkanInstance, VkResult* peVulkanResult) {
    QXR_REQUIRE(CQxrInstance, instance, hInstance);
    if (!IsValidStructure(pInfo) || !pVulkanInstance || !peVulkanResult)
        return QXR_ERROR(XR_ERROR_VALIDATION_FAILURE,
                         "CQxrInstance::CreateVulkanInstanceKHR: invalid parameters\n");
    // Reads through pInfo, so it must stay after the check above.
    if (!pInfo->vulkanCreateInfo || !pInfo->pfnGetInstanceProcAddr)
        return QXR_ERROR(XR_ERROR_VALIDATION_FAILURE,
                         "CQxrInstance::CreateVulkanInstanceKHR: invalid createInfo parameters\n");
    // Arguments are checked before the system in both create calls, the reverse of the requirement
    // queries: a null pInfo without a system is a validation failure, not XR_ERROR_SYSTEM_INVALID.
    QXR_REQUIRE_GRAPHICS(instance, "CreateVulkanInstanceKHR");
    return requirements.CreateVulkanInstance(*pInfo, *pVulkanInstance, *peVulkanResult);
}

// Works like the creation of the Vulkan instance, with one more precondition: the application must
// name the physical device on which to create the logical one.
XrResult qxr_xrCreateVulkanDeviceKHR(XrInstance hInstance, const XrVulkanDeviceCreateInfoKHR* pInfo,
                                     VkDevice* pDevice, VkResult* peVulkanResult) {
    QXR_REQUIRE(CQxrInstance, instance, hInstance);
    if (!IsValidStructure(pInfo) || !pDevice || !peVulkanResult)
        return QXR_ERROR(XR_ERROR_VALIDATION_FAILURE,
                         "xrCreateVulkanDeviceKHR error: invalid parameters\n");
    if (!pInfo->vulkanCreateInfo || !pInfo->pfnGetInstanceProcAddr)
        return QXR_ERROR(XR_ERROR_VALIDATION_FAILURE,
                         "xrCreateVulkanDeviceKHR error: invalid createInfo parameters\n");
    if (!pInfo->vulkanPhysicalDevice)
        return QXR_ERROR(XR_ERROR_VALIDATION_FAILURE,
                         "xrCreateVulkanDeviceKHR error: invalid VkPhysicalDevice\n");
    QXR_REQUIRE_GRAPHICS(instance, "CreateVulkanDeviceKHR");
    return requirements.CreateVulkanDevice(*pInfo, *pDevice, *peVulkanResult);
}
