/*
 * Answers an application's graphics questions for the route through the compositor process, and
 * creates its Vulkan instance and device with the runtime's extensions put in. m_vulkanInstance
 * and m_physicalDevice carry state between calls: GetVulkanGraphicsDevice sets both,
 * CreateVulkanInstance sets the first, and GetVulkanDeviceExtensions and CreateVulkanDevice read
 * them. An instance therefore has to be known here before a device is made. For a session,
 * CreateXrBinding picks the binding by the type of the structure it is given, and CreateCompositor
 * makes the compositor.
 */
#include "appcore/openxr/backends/tandril/requirementstandril.h"

#include "appcore/core/clientobjects.h"
#include "appcore/openxr/backends/tandril/compositortandril.h"
#include "appcore/openxr/bindings/direct3d/bindingd3d11direct.h"
#include "appcore/openxr/bindings/direct3d/bindingd3dtandril.h"
#include "appcore/openxr/bindings/opengl/bindinggl.h"
#include "appcore/openxr/bindings/vulkan/bindingvulkan.h"
#include "appcore/openxr/bindings/vulkan/devicefeaturechain.h"
#include "appcore/openxr/core/arguments.h"
#include "appcore/openxr/instance/deviceproperties.h"
#include "appcore/openxr/instance/instance.h"
#include "vrcommon/vrrenderer/vulkan/vulkanextensions.h"

namespace {

/// Calls `query(buffer, size)` for the size, and again for the text.
template <class Query>
std::string QueryText(Query query) {
    std::string sText(query(nullptr, 0), 0);
    query(sText.data(), sText.size());
    // Going through c_str() cuts the text at the first null character, so a terminator counted in
    // the size does not end up inside the string: a reported 4 for "abc" gives a string of length
    // 3. A reported 0 gives an empty string.
    return sText.c_str();
}

/// Puts the runtime's extensions before the application's. The result holds the new list.
template <class CreateInfo>
[[nodiscard]] std::vector<const char*> AddExtensions(CreateInfo& info,
                                                     const std::vector<std::string>& own) {
    // Holds pointers, not copies, so the strings in `own` and the application's names must both
    // outlive the create call.
    std::vector<const char*> names;
    for (const std::string& sName : own)
        names.push_back(sName.c_str());
    names.insert(names.end(), info.ppEnabledExtensionNames,
                 info.ppEnabledExtensionNames + info.enabledExtensionCount);
    // Two runtime names and three from the application make 5, with the application's at indexes 2
    // to 4. The insert above needs the old count, so it has to come before this line.
    info.enabledExtensionCount = names.size();
    info.ppEnabledExtensionNames = names.data();
    // Returning the vector at most moves it, which keeps its heap buffer, so the pointer just
    // stored in `info` stays valid as long as the caller holds the result. Dropping the result
    // would leave `info` pointing at freed memory.
    return names;
}

} // namespace

bool CQxrGraphicsRequirementsTandril::Init() {
    return LoadVulkanLoader() ||
           QXR_ERROR(false, "CQxrCompositorTandril::Init: failed to find vulkan library\n");
}

void CQxrGraphicsRequirementsTandril::PrepareForSession() {
    CQxrInstance::GetClientObjects().sceneMixer.GetConnection().StartAhead();
}

XrResult CQxrGraphicsRequirementsTandril::GetAdapterLuid(uint64_t& ulLuid) {
    vr_internal::VRSystem()->GetOutputDevice(&ulLuid, vr::TextureType_DirectX, nullptr);
    return XR_SUCCESS;
}

std::string CQxrGraphicsRequirementsTandril::GetVulkanInstanceExtensions() {
    return QueryText([](char* pchBuffer, uint32_t unSize) {
        return CQxrInstance::GetClientObjects().sceneMixer.GetVulkanInstanceExtensionsRequired(
            pchBuffer, unSize);
    });
}

// Asks about the device that GetVulkanGraphicsDevice stored last, so that call has to come first;
// until then the handle passed on is null.
std::string CQxrGraphicsRequirementsTandril::GetVulkanDeviceExtensions() {
    return QueryText([this](char* pchBuffer, uint32_t unSize) {
        return CQxrInstance::GetClientObjects().sceneMixer.GetVulkanDeviceExtensionsRequired(
            m_physicalDevice, pchBuffer, unSize);
    });
}

XrResult CQxrGraphicsRequirementsTandril::GetVulkanGraphicsDevice(VkInstance instance,
                                                                  VkPhysicalDevice& device) {
    // Starts at zero so that a query that writes nothing is seen as a failure by the test below.
    uint64_t ulDevice = 0;
    vr_internal::VRSystem()->GetOutputDevice(&ulDevice, vr::TextureType_Vulkan, instance);
    if (!ulDevice)
        return QXR_ERROR(XR_ERROR_RUNTIME_FAILURE, "CQxrCompositorTandrilGetVulkanGRaphicsDevice "
                                                   "error: failed to determine output device\n");
    // Stored only after the test, so a failed query leaves the handles of an earlier success in
    // place.
    m_vulkanInstance = instance;
    m_physicalDevice = device = reinterpret_cast<VkPhysicalDevice>(ulDevice);
    return XR_SUCCESS;
}

XrResult
CQxrGraphicsRequirementsTandril::CreateVulkanInstance(const XrVulkanInstanceCreateInfoKHR& info,
                                                      VkInstance& instance, VkResult& eResult) {
    // vkCreateInstance is one of the few Vulkan functions that can be looked up without an
    // instance, hence the null.
    const auto pfnCreate = reinterpret_cast<PFN_vkCreateInstance>(
        info.pfnGetInstanceProcAddr(nullptr, "vkCreateInstance"));
    if (!pfnCreate)
        return QXR_ERROR(
            XR_ERROR_RUNTIME_FAILURE,
            "CQxrCompositorTandril::CreateVulkanInstance: failed to find vulkan entrypoints\n");
    std::vector<std::string> own;
    if (!GetVulkanInstanceExtensionsToEnable(own))
        return QXR_ERROR(
            XR_ERROR_RUNTIME_FAILURE,
            "CQxrCompositorTandril::CreateVulkanInstance: failed to query the vulkan extensions\n");

    // A shallow copy, because the application's structure is const: the extension list is swapped
    // in the copy, while pNext and the other pointers still lead to the application's data.
    VkInstanceCreateInfo createInfo = *info.vulkanCreateInfo;
    // Has to stay in scope until pfnCreate returns, although nothing reads it by name: createInfo
    // points into it.
    const auto names = AddExtensions(createInfo, own);
    eResult = pfnCreate(&createInfo, info.vulkanAllocator, &instance);
    if (eResult != VK_SUCCESS)
        return QXR_ERROR(
            XR_ERROR_RUNTIME_FAILURE,
            "CQxrCompositorTandril::CreateVulkanInstance: failed to create vulkan instance\n");
    m_vulkanInstance = instance;
    return XR_SUCCESS;
}

XrResult
CQxrGraphicsRequirementsTandril::CreateVulkanDevice(const XrVulkanDeviceCreateInfoKHR& info,
                                                    VkDevice& device, VkResult& eResult) {
    // Looking up vkCreateDevice takes a real instance, and `info` carries none, so the one stored
    // by CreateVulkanInstance or GetVulkanGraphicsDevice is used.
    const auto pfnCreate = reinterpret_cast<PFN_vkCreateDevice>(
        info.pfnGetInstanceProcAddr(m_vulkanInstance, "vkCreateDevice"));
    std::vector<std::string> own;
    if (!pfnCreate || !GetVulkanDeviceExtensionsToEnable(info.vulkanPhysicalDevice, own))
        return QXR_ERROR(XR_ERROR_RUNTIME_FAILURE, "CQxrCompositorTandril::CreateVulkanDevice: "
                                                   "failed to query required vulkan extensions\n");

    VkDeviceCreateInfo createInfo = *info.vulkanCreateInfo;
    const auto names = AddExtensions(createInfo, own);
    // A named local, so it is destroyed only after pfnCreate has returned. It is built after
    // AddExtensions and so sees createInfo with the full extension list.
    const CDeviceFeatureChain features(createInfo);
    eResult = pfnCreate(info.vulkanPhysicalDevice, &createInfo, info.vulkanAllocator, &device);
    if (eResult != VK_SUCCESS)
        return QXR_ERROR(
            XR_ERROR_RUNTIME_FAILURE,
            "CQxrCompositorTandril::CreateVulkanDevice: failed to create vulkan device\n");
    return XR_SUCCESS;
}

std::unique_ptr<IXrBinding>
CQxrGraphicsRequirementsTandril::CreateXrBinding(const XrBaseInStructure& graphicsBinding) {
    switch (graphicsBinding.type) {
    case XR_TYPE_GRAPHICS_BINDING_OPENGL_XLIB_KHR:
    case XR_TYPE_GRAPHICS_BINDING_OPENGL_XCB_KHR:
        return std::make_unique<CQxrGraphicsBindingGLTandril>();
    case XR_TYPE_GRAPHICS_BINDING_VULKAN_KHR:
        return std::make_unique<CQxrGraphicsBindingVulkanTandril>();
    case XR_TYPE_GRAPHICS_BINDING_D3D11_KHR:
        // Both conditions must hold for the direct binding. With the direct driver interface
        // present but a headset that is not a streaming one, the session gets the ordinary
        // Direct3D 11 binding below.
        if (vr_internal::VRDriverDirectInternal() && GetHeadsetBool(vr::Prop_IsStreamingHmd_Bool))
            return std::make_unique<CQxrGraphicsBindingD3D11Direct>();
        return std::make_unique<CQxrGraphicsBindingD3D11Tandril>();
    case XR_TYPE_GRAPHICS_BINDING_D3D12_KHR:
        return std::make_unique<CQxrGraphicsBindingD3D12Tandril>();
    default:
        // The caller gets a null pointer for a type without a case above, and has to check for it.
        return QXR_ERROR(nullptr, "CreateXrBinding: unsupported graphics binding type: %d\n",
                         graphicsBinding.type);
    }
}

std::unique_ptr<CQxrCompositor>
CQxrGraphicsRequirementsTandril::CreateCompositor(CQxrSession& session) {
    return std::make_unique<CQxrCompositorTandril>(session);
}
