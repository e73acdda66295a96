/*
 * Makes the Vulkan instance that the process shares and lists the physical devices that can run
 * this layer. Acquire hands out the kept instance, or builds one through Init when there is none
 * or the validation setting has changed. ListAdapters passes each device through Examine, drops
 * those that lack something and sorts the rest by GetRank. EnumerateAdapters joins the two for
 * callers that need descriptions alone. Creation and destruction of instances share
 * g_instanceMutex, so the last reference to an instance must not be dropped while that lock is
 * held.
 */
#include "gpu/vulkan/instance.h"

#include "gpu/vulkan/report.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace gpu {
namespace {

constexpr const char* k_pchValidationLayer = "VK_LAYER_KHRONOS_validation";
// Filtered in Init against what the loader offers, because vkCreateInstance fails if even one
// requested extension is unknown. The xlib and wayland names are spelled out since their macros
// exist only where the headers of those window systems are enabled.
constexpr const char* k_optionalInstanceExtensions[] = {
    VK_EXT_DEBUG_UTILS_EXTENSION_NAME,
    VK_KHR_SURFACE_EXTENSION_NAME,
    "VK_KHR_xlib_surface",
    "VK_KHR_wayland_surface",
};

// Guards the kept instance, and also volk's global function pointers, which Init overwrites and
// the destructor calls through. It is not recursive.
std::mutex g_instanceMutex;

constexpr const char* k_pchNoDriver = "No Vulkan driver is installed: install mesa-vulkan-drivers, "
                                      "or set VK_ICD_FILENAMES to a driver's manifest";

// Comparing with a string_view compares the characters up to the terminator, not the addresses.
bool Contains(const std::vector<VkExtensionProperties>& extensions, std::string_view sName) {
    return std::ranges::any_of(extensions,
                               [&](const auto& item) { return item.extensionName == sName; });
}

// Reads the environment on each call, so a change made while the process runs is noticed by the
// next Acquire. Exactly "1" turns validation on; "true" or "0" leaves it off.
bool IsValidationAskedFor() {
    const char* pchSetting = std::getenv("LUMETRA_VKVALIDATION");
    return pchSetting && std::string_view(pchSetting) == "1";
}

// Naming an absent layer would make vkCreateInstance fail, so a request that cannot be met is
// logged and the instance is made without validation.
bool ShouldValidate() {
    if (!IsValidationAskedFor())
        return false;
    for (const auto& layer : Enumerate<VkLayerProperties>(vkEnumerateInstanceLayerProperties)) {
        if (std::string_view(layer.layerName) == k_pchValidationLayer)
            return true;
    }
    Log(ELogLevel::Validation, "Validation is asked for, but %s is missing", k_pchValidationLayer);
    return false;
}

VKAPI_ATTR VkBool32 VKAPI_CALL
OnValidationMessage(VkDebugUtilsMessageSeverityFlagBitsEXT, VkDebugUtilsMessageTypeFlagsEXT,
                    const VkDebugUtilsMessengerCallbackDataEXT* pData, void*) {
    Log(ELogLevel::Validation, "%s", pData->pMessage);
    // VK_TRUE would make the layer abort the Vulkan call that triggered the message; VK_FALSE lets
    // it go on as it would without validation.
    return VK_FALSE;
}

AdapterDesc_t Describe(const Adapter_t& adapter, const VkPhysicalDeviceIDProperties& ids) {
    AdapterDesc_t desc{.sDescription = adapter.properties.deviceName,
                       .unVendorId = adapter.properties.vendorID,
                       .unDeviceId = adapter.properties.deviceID,
                       .bSoftware = adapter.properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU};
    std::ranges::copy(ids.deviceUUID, desc.deviceUuid.begin());
    std::ranges::copy(ids.driverUUID, desc.driverUuid.begin());
    // Derived from the UUID, so the copy into desc.deviceUuid has to come first.
    desc.ulLuid = MakeLuid(desc.deviceUuid);
    // Takes the largest device-local heap, not the sum: device-local heaps of 8 GiB and 256 MiB
    // are reported as 8 GiB.
    for (const auto& heap : std::span(adapter.memory.memoryHeaps, adapter.memory.memoryHeapCount)) {
        if (heap.flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT)
            desc.ulDedicatedVideoMemory = std::max(desc.ulDedicatedVideoMemory, heap.size);
    }
    return desc;
}

bool ChooseQueueFamily(Adapter_t& adapter) {
    constexpr VkQueueFlags k_needed = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT;
    const auto families = Enumerate<VkQueueFamilyProperties>(
        vkGetPhysicalDeviceQueueFamilyProperties, adapter.physicalDevice);
    // Both bits must be in the same family, and the first such family wins. Flags of graphics
    // alone give 1 & 3 = 1 and are passed over, while graphics, compute and transfer give 7 & 3 =
    // 3 and match.
    const auto found = std::ranges::find_if(
        families, [](const auto& family) { return (family.queueFlags & k_needed) == k_needed; });
    if (found == families.end())
        return false;
    adapter.unQueueFamily = static_cast<uint32_t>(found - families.begin());
    // Zero valid bits is how Vulkan says that a family cannot write timestamps.
    adapter.bTimestamps = found->timestampValidBits != 0;
    return true;
}

/// Fills the adapter in, and returns what it lacks, if anything.
const char* Examine(Adapter_t& adapter) {
    const VkPhysicalDevice device = adapter.physicalDevice;
    // Comes before any check can fail, because ListAdapters logs the device's name for those it
    // passes over.
    vkGetPhysicalDeviceProperties(device, &adapter.properties);
    // The packed version has major above minor above patch, so a plain comparison orders it:
    // 1.1.280 is refused and 1.3.0 accepted. The check precedes the "2" queries below, which are
    // not core in Vulkan 1.0.
    if (adapter.properties.apiVersion < VK_API_VERSION_1_2)
        return "Vulkan 1.2";

    const auto extensions =
        Enumerate<VkExtensionProperties>(vkEnumerateDeviceExtensionProperties, device, nullptr);
    for (const char* pchName : k_requiredDeviceExtensions) {
        if (!Contains(extensions, pchName))
            return pchName;
    }
    // These two are optional: their absence is recorded and does not rule the device out.
    adapter.bSwapChains = Contains(extensions, VK_KHR_SWAPCHAIN_EXTENSION_NAME);
    adapter.bGlobalPriority = Contains(extensions, VK_EXT_GLOBAL_PRIORITY_EXTENSION_NAME);

    // This structure may be chained only if the device has the robustness2 extension, which the
    // loop over the required extensions has established by now.
    VkPhysicalDeviceRobustness2FeaturesEXT robustness{
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ROBUSTNESS_2_FEATURES_EXT};
    VkPhysicalDeviceFeatures2 features{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2, &robustness};
    vkGetPhysicalDeviceFeatures2(device, &features);
    adapter.features = features.features;
    if (!robustness.nullDescriptor)
        return "null descriptors";
    if (!ChooseQueueFamily(adapter))
        return "a graphics queue";

    VkPhysicalDeviceIDProperties ids{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ID_PROPERTIES};
    VkPhysicalDeviceProperties2 properties{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2, &ids};
    vkGetPhysicalDeviceProperties2(device, &properties);
    vkGetPhysicalDeviceMemoryProperties(device, &adapter.memory);
    // Describe reads the properties, the memory heaps and the ids, so it runs after all three are
    // filled in.
    adapter.desc = Describe(adapter, ids);
    return nullptr;
}

// Lower is better: 0 for a discrete GPU, 2 for a software one, and 1 for anything else, such as
// integrated or virtual GPUs.
int GetRank(const Adapter_t& adapter) {
    if (adapter.properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU)
        return 0;
    return adapter.desc.bSoftware ? 2 : 1;
}

} // namespace

std::shared_ptr<CInstance> CInstance::Acquire() {
    // Kept once made: making an instance loads the drivers, tens of milliseconds at every start,
    // and a process that lists the adapters mostly makes a device on one of them next.
    static auto* const s_pKept = new std::shared_ptr<CInstance>;
    const bool bValidationAskedFor = IsValidationAskedFor();
    std::shared_ptr<CInstance> pInstance, pReplaced; // Outlive the lock, which their end takes.
    const std::scoped_lock lock(g_instanceMutex);
    pInstance = *s_pKept;
    // Compares what was asked for, not whether the layer was found. Otherwise a machine without
    // the layer would get a new instance on each call.
    if (!pInstance || pInstance->m_bValidationAskedFor != bValidationAskedFor) {
        pInstance.reset(new CInstance);
        pInstance->m_bValidationAskedFor = bValidationAskedFor;
        // After a failure the kept pointer is untouched, so an earlier instance stays in place and
        // a later call tries again. The half-made instance is destroyed once the lock is released.
        if (pInstance->Init() != EResult::Ok)
            return nullptr;
        // Devices of the one replaced keep it alive.
        pReplaced = std::exchange(*s_pKept, pInstance);
    }
    return pInstance;
}

EResult CInstance::Init() {
    // Tried once per process and the outcome remembered, so a loader installed later is not found
    // until a restart.
    static const bool s_bLoaded = volkInitialize() == VK_SUCCESS;
    if (!s_bLoaded)
        return Fail(EResult::NotFound, "The Vulkan loader is not installed: install libvulkan1");

    const auto offered =
        Enumerate<VkExtensionProperties>(vkEnumerateInstanceExtensionProperties, nullptr);
    std::vector<const char*> extensions;
    std::ranges::copy_if(k_optionalInstanceExtensions, std::back_inserter(extensions),
                         [&](const char* pchName) { return Contains(offered, pchName); });
    m_bDebugUtils = Contains(offered, VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    m_bSurfaces = Contains(offered, VK_KHR_SURFACE_EXTENSION_NAME);

    // Without debug utils there is no messenger to deliver the messages, so validation stays off
    // and the layer is not looked for.
    const bool bValidate = m_bDebugUtils && ShouldValidate();
    // This extension comes from the validation layer itself, so a query without a layer name need
    // not list it. That is why it is added without a look at what was offered.
    if (bValidate)
        extensions.push_back(VK_EXT_VALIDATION_FEATURES_EXTENSION_NAME);
    const VkDebugUtilsMessengerCreateInfoEXT messenger{
        .sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT,
        .messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT,
        .messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT,
        .pfnUserCallback = OnValidationMessage};
    // Synchronization checks, which find hazards such as a missing barrier, are off in the layer
    // unless enabled like this.
    const auto check = VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT;
    const VkValidationFeaturesEXT validation{.sType = VK_STRUCTURE_TYPE_VALIDATION_FEATURES_EXT,
                                             .enabledValidationFeatureCount = 1,
                                             .pEnabledValidationFeatures = &check};

    const VkApplicationInfo application{.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO,
                                        .pEngineName = "Lumetra",
                                        .apiVersion = VK_API_VERSION_1_2};
    const VkInstanceCreateInfo info{.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO,
                                    .pNext = bValidate ? &validation : nullptr,
                                    .pApplicationInfo = &application,
                                    .enabledLayerCount = bValidate ? 1u : 0u,
                                    .ppEnabledLayerNames = &k_pchValidationLayer,
                                    .enabledExtensionCount =
                                        static_cast<uint32_t>(extensions.size()),
                                    .ppEnabledExtensionNames = extensions.data()};
    const VkResult created = vkCreateInstance(&info, nullptr, &m_instance);
    // The loader gives this result when it finds no usable driver, so it gets a message that tells
    // the user what to install.
    if (created == VK_ERROR_INCOMPATIBLE_DRIVER)
        return Fail(EResult::NotFound, "%s", k_pchNoDriver);
    GPU_TRY(Check(created, "vkCreateInstance"));
    // Loads the instance-level functions but not the device-level ones, which have to be loaded
    // per device. It must precede the messenger's creation below and the destructor's calls, which
    // use these pointers.
    volkLoadInstanceOnly(m_instance);

    if (!bValidate)
        return EResult::Ok;
    // A failure here fails Init as a whole, and the destructor then frees the instance already
    // made.
    return Check(vkCreateDebugUtilsMessengerEXT(m_instance, &messenger, nullptr, &m_messenger),
                 "vkCreateDebugUtilsMessengerEXT");
}

// Silent when validation was neither set up nor asked for.
void CInstance::LogValidation(const char* pchDevice) const {
    if (m_messenger)
        Log(ELogLevel::Info, "Vulkan calls on %s are checked by %s", pchDevice,
            k_pchValidationLayer);
    else if (m_bValidationAskedFor)
        Log(ELogLevel::Info, "Vulkan calls on %s are not checked: %s is missing", pchDevice,
            k_pchValidationLayer);
}

CInstance::~CInstance() {
    const std::scoped_lock lock(g_instanceMutex);
    // Either handle can be null when Init stopped partway. The messenger is a child of the
    // instance and must go first.
    if (m_messenger)
        vkDestroyDebugUtilsMessengerEXT(m_instance, m_messenger, nullptr);
    if (m_instance)
        vkDestroyInstance(m_instance, nullptr);
}

std::vector<Adapter_t> CInstance::ListAdapters() const {
    std::vector<Adapter_t> adapters;
    for (const auto device : Enumerate<VkPhysicalDevice>(vkEnumeratePhysicalDevices, m_instance)) {
        Adapter_t adapter{.physicalDevice = device};
        if (const char* pchMissing = Examine(adapter)) {
            Log(ELogLevel::Info, "Passing over %s, which lacks %s", adapter.properties.deviceName,
                pchMissing);
            continue;
        }
        // Presenting needs the device's swap chain extension and the instance's surface extension;
        // Examine could see only the first.
        adapter.bSwapChains &= m_bSurfaces;
        adapters.push_back(std::move(adapter));
    }
    // Stable, so adapters of equal rank keep the driver's order. An integrated, a discrete and a
    // software adapter rank 1, 0, 2 and come out as discrete, integrated, software.
    std::ranges::stable_sort(adapters, {}, GetRank);
    return adapters;
}

// The list is empty both when Vulkan cannot be used and when no device qualifies; the log tells
// the two apart.
std::vector<AdapterDesc_t> EnumerateAdapters() {
    std::vector<AdapterDesc_t> descs;
    if (const auto pInstance = CInstance::Acquire()) {
        for (const Adapter_t& adapter : pInstance->ListAdapters())
            descs.push_back(adapter.desc);
    }
    return descs;
}

} // namespace gpu
