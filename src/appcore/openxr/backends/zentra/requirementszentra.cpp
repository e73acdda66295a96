/*
 * Creates Vulkan instances and devices with the extensions Lattice needs, and remembers them so
 * that later calls can recognise them. The path is a chain: CreateVulkanInstance records the
 * instance, GetVulkanGraphicsDevice records which instance a physical device was chosen for, and
 * CreateVulkanDevice follows that back and records the new device's extensions. One mutex guards
 * the three tables, and lookups hand out copies.
 */
#include "appcore/openxr/backends/zentra/requirementszentra.h"

#include "appcore/openxr/backends/zentra/compositorzentra.h"
#include "appcore/openxr/bindings/zentra/bindingzentra.h"
#include "appcore/openxr/core/arguments.h"
#include "lattice/vulkan/builders.h"
#include "lattice/vulkan/enumerate.h"

// `format` must be a string literal. __VA_OPT__ adds the comma only when arguments follow, so the
// macro also works with a plain text.
#define FAIL(format, ...)                                                                          \
    QXR_ERROR(XR_ERROR_RUNTIME_FAILURE, "CQxrGraphicsRequirementsZentra::%s: " format,             \
              __func__ __VA_OPT__(, ) __VA_ARGS__)

template <class Key, class Value>
std::optional<Value> CQxrGraphicsRequirementsZentra::Find(const std::map<Key, Value>& table,
                                                          Key key) const {
    // The value is copied while the lock is held, so the caller can use it without the lock. The
    // mutex is not recursive: nobody may call this while holding it.
    const std::lock_guard lock(m_tableMutex);
    const auto iEntry = table.find(key);
    return iEntry != table.end() ? std::optional(iEntry->second) : std::nullopt;
}

std::optional<lattice::CVkDevice>
CQxrGraphicsRequirementsZentra::GetVulkanInstanceInfo(VkInstance instance) const {
    return Find(m_instances, instance);
}

std::optional<std::vector<std::string>>
CQxrGraphicsRequirementsZentra::GetVulkanDeviceInfo(VkDevice device) const {
    return Find(m_devices, device);
}

bool CQxrGraphicsRequirementsZentra::Init() {
    return m_client.Initialize() ||
           QXR_ERROR(
               false,
               "CQxrGraphicsRequirementsZentra::Init: failed to initialize composition client");
}

XrResult CQxrGraphicsRequirementsZentra::GetAdapterLuid(uint64_t& ulLuid) {
    return m_client.GetAdapterLuid(ulLuid) ? XR_SUCCESS
                                           : FAIL("failed to retrieve zentra adapter LUID");
}

XrResult
CQxrGraphicsRequirementsZentra::CreateVulkanInstance(const XrVulkanInstanceCreateInfoKHR& info,
                                                     VkInstance& instance, VkResult& eResult) {
    VkInstanceCreateInfo createInfo = *info.vulkanCreateInfo;
    // The application may leave out its VkApplicationInfo; an otherwise zeroed one then takes its
    // place, so that there is a version to raise.
    VkApplicationInfo application = createInfo.pApplicationInfo
                                        ? *createInfo.pApplicationInfo
                                        : VkApplicationInfo{VK_STRUCTURE_TYPE_APPLICATION_INFO};
    // Set ahead of each group of checks, so that an early return also gives the caller a VkResult
    // other than success.
    eResult = VK_ERROR_INCOMPATIBLE_DRIVER;
    // To Vulkan, no version means 1.0.
    if (application.apiVersion != 0 && VK_VERSION_MAJOR(application.apiVersion) != 1)
        return FAIL("Application requested an incompatible vulkan major version");
    // Raises the version to at least 1.2 and drops the patch number: 0 and 1.1 become 1.2.0, while
    // 1.3.250 becomes 1.3.0.
    application.apiVersion =
        VK_MAKE_API_VERSION(0, 1, std::max(VK_API_VERSION_MINOR(application.apiVersion), 2u), 0);
    // Points at the local copy, which lives until the function returns and so through the create
    // call.
    createInfo.pApplicationInfo = &application;

    eResult = VK_ERROR_EXTENSION_NOT_PRESENT;
    lattice::CVkInstanceBuilder builder(info.pfnGetInstanceProcAddr);
    if (!builder.EnableLatticeExtensions())
        return FAIL("Not all lattice extensions were supported");
    if (!builder.LoadAvailableLayers())
        return FAIL("Failed to load available layers");
    for (const char* pchName :
         std::span(createInfo.ppEnabledLayerNames, createInfo.enabledLayerCount)) {
        if (!builder.EnableLayer(pchName))
            return FAIL("failed to enable layer: %s", pchName);
    }
    for (const char* pchName :
         std::span(createInfo.ppEnabledExtensionNames, createInfo.enabledExtensionCount)) {
        if (!builder.EnableExtension(pchName))
            return FAIL("failed to enable instance extension: %s", pchName);
    }

    // The loops above read the application's lists from createInfo, so this has to come after
    // them.
    builder.Fill(createInfo);
    eResult = LATTICE_VK_FUNCTION(info.pfnGetInstanceProcAddr, nullptr,
                                  vkCreateInstance)(&createInfo, info.vulkanAllocator, &instance);
    // The lock declared in the condition is held for the insertion too. A failed vkCreateInstance
    // records nothing and still returns XR_SUCCESS: the failure is told through eResult alone, so
    // callers must check both.
    if (const std::lock_guard lock(m_tableMutex); eResult == VK_SUCCESS)
        m_instances[instance].UseInstance(instance, info.pfnGetInstanceProcAddr);
    return XR_SUCCESS;
}

XrResult CQxrGraphicsRequirementsZentra::GetVulkanGraphicsDevice(VkInstance instance,
                                                                 VkPhysicalDevice& device) {
    // Empty for an instance that CreateVulkanInstance did not record, which the validation below
    // turns into an error.
    const auto vulkan = GetVulkanInstanceInfo(instance);
    QXR_VALIDATE(vulkan);
    uint64_t ulLuid;
    QXR_TRY(GetAdapterLuid(ulLuid));
    // The LUID names the host's adapter, so that the search can look for the device on that
    // adapter.
    device = vulkan->FindBestPhysicalDevice(ulLuid);
    if (!device)
        return FAIL("failed find a suitable physical device");
    // Locked only now, because GetVulkanInstanceInfo takes the same mutex; holding it from the
    // start would deadlock.
    const std::lock_guard lock(m_tableMutex);
    // CreateVulkanDevice is given only the physical device and finds its instance here. If two
    // instances were given the same handle, the later one would count.
    m_physicalDevices[device] = instance;
    return XR_SUCCESS;
}

XrResult CQxrGraphicsRequirementsZentra::CreateVulkanDevice(const XrVulkanDeviceCreateInfoKHR& info,
                                                            VkDevice& device, VkResult& eResult) {
    // A physical device that did not come from GetVulkanGraphicsDevice gives a null instance,
    // which is not in the table, so the validation below fails.
    const VkInstance instance =
        Find(m_physicalDevices, info.vulkanPhysicalDevice).value_or(nullptr);
    auto vulkan = GetVulkanInstanceInfo(instance);
    // UsePhysicalDevice works on this call's copy; the entry in the table is not replaced.
    QXR_VALIDATE(vulkan && vulkan->UsePhysicalDevice(info.vulkanPhysicalDevice));

    VkDeviceCreateInfo createInfo = *info.vulkanCreateInfo;
    eResult = VK_ERROR_EXTENSION_NOT_PRESENT;
    lattice::CVkDeviceBuilder builder;
    if (!builder.LoadDeviceExtensions(instance, info.vulkanPhysicalDevice,
                                      info.pfnGetInstanceProcAddr))
        return FAIL("Failed to load device extensions");
    if (!builder.EnableLatticeExtensions())
        return FAIL("Required lattice extensions were missing from device");
    for (const char* pchName :
         std::span(createInfo.ppEnabledExtensionNames, createInfo.enabledExtensionCount)) {
        if (!builder.EnableExtension(pchName))
            return FAIL("failed to enable device extension: %s", pchName);
    }
    const lattice::PhysicalDeviceDesc_t& physical = vulkan->GetPhysicalDevice();
    // A queue is asked for from the graphics family and from the compute family, and either one
    // failing stops the call before Vulkan is reached.
    if (!builder.AddQueue(physical, physical.unGraphicsFamily) ||
        !builder.AddQueue(physical, physical.unComputeFamily))
        return QXR_ERROR(
            XR_ERROR_VALIDATION_FAILURE,
            "CQxrGraphicsRequirementsZentra::CreateVulkanDevice: failed to add device queue");

    builder.Fill(createInfo);
    eResult = LATTICE_VK_FUNCTION(info.pfnGetInstanceProcAddr, instance, vkCreateDevice)(
        info.vulkanPhysicalDevice, &createInfo, info.vulkanAllocator, &device);
    // Taken from createInfo after Fill, so the list is the one passed to Vulkan. The names are
    // copied into strings, because the arrays need not outlive this call. As with instances, a
    // Vulkan failure shows only in eResult.
    if (const std::lock_guard lock(m_tableMutex); eResult == VK_SUCCESS)
        m_devices[device].assign(createInfo.ppEnabledExtensionNames,
                                 createInfo.ppEnabledExtensionNames +
                                     createInfo.enabledExtensionCount);
    return XR_SUCCESS;
}

std::unique_ptr<IXrBinding>
CQxrGraphicsRequirementsZentra::CreateXrBinding(const XrBaseInStructure&) {
    // The structure's type is not looked at: the same binding class serves each API, and it is
    // given this object to work with.
    return std::make_unique<CQxrGraphicsBindingZentra>(*this);
}

// The compositor casts the session's binding to CQxrGraphicsBindingZentra, so the session must
// have got its binding from CreateXrBinding above.
std::unique_ptr<CQxrCompositor>
CQxrGraphicsRequirementsZentra::CreateCompositor(CQxrSession& session) {
    return std::make_unique<CQxrCompositorZentra>(session);
}
