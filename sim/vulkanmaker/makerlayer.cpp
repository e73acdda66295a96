// The GPU below as another maker's device: its vendor id, (unless told otherwise) no extension to
// import memory through a descriptor, and devices refused under some GPU choices. Everything else
// passes to the next layer unchanged.

#include <vulkan/vk_layer.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t k_unMakerVendorId = 0x1002;

/// LUMETRA_SIM_GPU_VENDOR_ID, in hex, gives the GPU another maker's id, whose devices the second
/// maker's library does not serve.
uint32_t GetVendorId() {
    static const uint32_t s_unVendorId = [] {
        const char* pchValue = std::getenv("LUMETRA_SIM_GPU_VENDOR_ID");
        return pchValue ? static_cast<uint32_t>(std::strtoul(pchValue, nullptr, 16))
                        : k_unMakerVendorId;
    }();
    return s_unVendorId;
}
/// LUMETRA_SIM_GPU_HIDE_NOTHING set to 1 leaves every extension in place: the GPU is only
/// another maker's by its id.
bool HidesExtension() {
    static const bool s_bHides = [] {
        const char* pchValue = std::getenv("LUMETRA_SIM_GPU_HIDE_NOTHING");
        return !pchValue || std::string_view(pchValue) != "1";
    }();
    return s_bHides;
}
/// LUMETRA_SIM_GPU_REFUSED_PRIMES, a list of DRI_PRIME values such as "0,2", makes device creation
/// fail in a process that chose its GPU by one of them, as where that choice names a GPU that
/// cannot run the process's work.
bool RefusesDevices() {
    static const bool s_bRefuses = [] {
        const char* pchRefused = std::getenv("LUMETRA_SIM_GPU_REFUSED_PRIMES");
        const char* pchPrime = std::getenv("DRI_PRIME");
        if (!pchRefused || !pchPrime || !*pchPrime)
            return false;
        const std::string_view svPrime = pchPrime;
        for (std::string_view svRest = pchRefused; !svRest.empty();) {
            const size_t unComma = std::min(svRest.find(','), svRest.size());
            if (svRest.substr(0, unComma) == svPrime)
                return true;
            svRest.remove_prefix(std::min(unComma + 1, svRest.size()));
        }
        return false;
    }();
    return s_bRefuses;
}
constexpr std::string_view k_svHiddenExtension = VK_KHR_EXTERNAL_MEMORY_FD_EXTENSION_NAME;
constexpr std::string_view k_svLayerName = "VK_LAYER_LUMETRA_second_maker";

/// Instances and physical devices share their dispatch key, as do devices and their queues.
using DispatchKey_t = void*;

DispatchKey_t GetKey(const void* pHandle) {
    return *static_cast<void* const*>(pHandle);
}

/// The next layer's calls that this one wraps, for an instance and its physical devices.
struct NextInstance_t {
    PFN_vkGetPhysicalDeviceProperties pfnGetProperties;
    PFN_vkGetPhysicalDeviceProperties2 pfnGetProperties2;
    PFN_vkEnumerateDeviceExtensionProperties pfnEnumerateExtensions;
    PFN_vkGetInstanceProcAddr pfnGetInstanceProcAddr;
    VkInstance instance;
};

struct Next_t {
    std::mutex mutex;
    std::unordered_map<DispatchKey_t, NextInstance_t> instances;
    std::unordered_map<DispatchKey_t, PFN_vkGetDeviceProcAddr> devices;
};

Next_t& GetNext() {
    static Next_t& s_next = *new Next_t;
    return s_next;
}

const NextInstance_t& FindNextInstance(const void* pHandle) {
    const std::scoped_lock lock(GetNext().mutex);
    return GetNext().instances.at(GetKey(pHandle));
}

/// The next layer's entry points from the loader's link in the create info's chain, which is moved
/// on to the layer after it, as the next layer expects; null where the loader gave none.
template <class TInfo, VkStructureType eType>
auto* TakeNextLayer(const void* pNext) {
    for (auto* pInfo = static_cast<const VkBaseInStructure*>(pNext); pInfo; pInfo = pInfo->pNext) {
        auto* pLink = reinterpret_cast<TInfo*>(const_cast<VkBaseInStructure*>(pInfo));
        if (pInfo->sType == eType && pLink->function == VK_LAYER_LINK_INFO) {
            auto* pLayer = pLink->u.pLayerInfo;
            pLink->u.pLayerInfo = pLayer->pNext;
            return pLayer;
        }
    }
    return decltype(std::declval<TInfo&>().u.pLayerInfo){};
}

VKAPI_ATTR VkResult VKAPI_CALL CreateInstance(const VkInstanceCreateInfo* pInfo,
                                              const VkAllocationCallbacks* pAllocator,
                                              VkInstance* pInstance) {
    const auto* pLayer =
        TakeNextLayer<VkLayerInstanceCreateInfo, VK_STRUCTURE_TYPE_LOADER_INSTANCE_CREATE_INFO>(
            pInfo->pNext);
    if (!pLayer)
        return VK_ERROR_INITIALIZATION_FAILED;
    const PFN_vkGetInstanceProcAddr pfnNext = pLayer->pfnNextGetInstanceProcAddr;
    const auto pfnCreate =
        reinterpret_cast<PFN_vkCreateInstance>(pfnNext(VK_NULL_HANDLE, "vkCreateInstance"));
    const VkResult eResult = pfnCreate(pInfo, pAllocator, pInstance);
    if (eResult == VK_SUCCESS) {
        const std::scoped_lock lock(GetNext().mutex);
        const auto find = [&](const char* pchName) { return pfnNext(*pInstance, pchName); };
        GetNext().instances[GetKey(*pInstance)] = {
            .pfnGetProperties = reinterpret_cast<PFN_vkGetPhysicalDeviceProperties>(
                find("vkGetPhysicalDeviceProperties")),
            .pfnGetProperties2 = reinterpret_cast<PFN_vkGetPhysicalDeviceProperties2>(
                find("vkGetPhysicalDeviceProperties2")),
            .pfnEnumerateExtensions = reinterpret_cast<PFN_vkEnumerateDeviceExtensionProperties>(
                find("vkEnumerateDeviceExtensionProperties")),
            .pfnGetInstanceProcAddr = pfnNext,
            .instance = *pInstance};
    }
    return eResult;
}

VKAPI_ATTR VkResult VKAPI_CALL CreateDevice(VkPhysicalDevice physicalDevice,
                                            const VkDeviceCreateInfo* pInfo,
                                            const VkAllocationCallbacks* pAllocator,
                                            VkDevice* pDevice) {
    const auto* pLayer =
        TakeNextLayer<VkLayerDeviceCreateInfo, VK_STRUCTURE_TYPE_LOADER_DEVICE_CREATE_INFO>(
            pInfo->pNext);
    if (!pLayer)
        return VK_ERROR_INITIALIZATION_FAILED;
    if (RefusesDevices())
        return VK_ERROR_INITIALIZATION_FAILED;
    const PFN_vkGetInstanceProcAddr pfnNextInstance = pLayer->pfnNextGetInstanceProcAddr;
    const PFN_vkGetDeviceProcAddr pfnNextDevice = pLayer->pfnNextGetDeviceProcAddr;
    const auto pfnCreate =
        reinterpret_cast<PFN_vkCreateDevice>(pfnNextInstance(VK_NULL_HANDLE, "vkCreateDevice"));
    const VkResult eResult = pfnCreate(physicalDevice, pInfo, pAllocator, pDevice);
    if (eResult == VK_SUCCESS) {
        const std::scoped_lock lock(GetNext().mutex);
        GetNext().devices[GetKey(*pDevice)] = pfnNextDevice;
    }
    return eResult;
}

VKAPI_ATTR void VKAPI_CALL GetPhysicalDeviceProperties(VkPhysicalDevice physicalDevice,
                                                       VkPhysicalDeviceProperties* pProperties) {
    FindNextInstance(physicalDevice).pfnGetProperties(physicalDevice, pProperties);
    pProperties->vendorID = GetVendorId();
}

VKAPI_ATTR void VKAPI_CALL GetPhysicalDeviceProperties2(VkPhysicalDevice physicalDevice,
                                                        VkPhysicalDeviceProperties2* pProperties) {
    FindNextInstance(physicalDevice).pfnGetProperties2(physicalDevice, pProperties);
    pProperties->properties.vendorID = GetVendorId();
}

VKAPI_ATTR VkResult VKAPI_CALL
EnumerateDeviceExtensionProperties(VkPhysicalDevice physicalDevice, const char* pchLayerName,
                                   uint32_t* punCount, VkExtensionProperties* pProperties) {
    if (pchLayerName && k_svLayerName == pchLayerName) {
        *punCount = 0;
        return VK_SUCCESS;
    }
    const auto pfnNext = FindNextInstance(physicalDevice).pfnEnumerateExtensions;
    uint32_t unCount = 0;
    VkResult eResult = pfnNext(physicalDevice, pchLayerName, &unCount, nullptr);
    std::vector<VkExtensionProperties> all(unCount);
    if (eResult == VK_SUCCESS)
        eResult = pfnNext(physicalDevice, pchLayerName, &unCount, all.data());
    if (eResult != VK_SUCCESS && eResult != VK_INCOMPLETE)
        return eResult;
    all.resize(unCount);
    std::erase_if(all, [](const VkExtensionProperties& extension) {
        return HidesExtension() && k_svHiddenExtension == extension.extensionName;
    });
    if (!pProperties) {
        *punCount = static_cast<uint32_t>(all.size());
        return VK_SUCCESS;
    }
    const uint32_t unWritten = std::min(*punCount, static_cast<uint32_t>(all.size()));
    std::copy_n(all.begin(), unWritten, pProperties);
    *punCount = unWritten;
    return unWritten < all.size() ? VK_INCOMPLETE : VK_SUCCESS;
}

VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL GetDeviceProcAddr(VkDevice device, const char* pchName);

/// The calls that the layer answers itself; others go to the next one.
PFN_vkVoidFunction FindOwn(std::string_view svName) {
    static const std::pair<std::string_view, PFN_vkVoidFunction> k_own[] = {
        {"vkCreateInstance", reinterpret_cast<PFN_vkVoidFunction>(CreateInstance)},
        {"vkCreateDevice", reinterpret_cast<PFN_vkVoidFunction>(CreateDevice)},
        {"vkGetPhysicalDeviceProperties",
         reinterpret_cast<PFN_vkVoidFunction>(GetPhysicalDeviceProperties)},
        {"vkGetPhysicalDeviceProperties2",
         reinterpret_cast<PFN_vkVoidFunction>(GetPhysicalDeviceProperties2)},
        {"vkGetPhysicalDeviceProperties2KHR",
         reinterpret_cast<PFN_vkVoidFunction>(GetPhysicalDeviceProperties2)},
        {"vkEnumerateDeviceExtensionProperties",
         reinterpret_cast<PFN_vkVoidFunction>(EnumerateDeviceExtensionProperties)},
        {"vkGetDeviceProcAddr", reinterpret_cast<PFN_vkVoidFunction>(GetDeviceProcAddr)},
    };
    const auto it =
        std::ranges::find(k_own, svName, &std::pair<std::string_view, PFN_vkVoidFunction>::first);
    return it == std::end(k_own) ? nullptr : it->second;
}

VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL GetInstanceProcAddr(VkInstance instance,
                                                             const char* pchName) {
    if (PFN_vkVoidFunction pfnOwn = FindOwn(pchName))
        return pfnOwn;
    if (std::string_view(pchName) == "vkGetInstanceProcAddr")
        return reinterpret_cast<PFN_vkVoidFunction>(GetInstanceProcAddr);
    if (!instance)
        return nullptr;
    const NextInstance_t& next = FindNextInstance(instance);
    return next.pfnGetInstanceProcAddr(next.instance, pchName);
}

VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL GetDeviceProcAddr(VkDevice device, const char* pchName) {
    if (std::string_view(pchName) == "vkGetDeviceProcAddr")
        return reinterpret_cast<PFN_vkVoidFunction>(GetDeviceProcAddr);
    PFN_vkGetDeviceProcAddr pfnNext = nullptr;
    {
        const std::scoped_lock lock(GetNext().mutex);
        const auto it = GetNext().devices.find(GetKey(device));
        pfnNext = it == GetNext().devices.end() ? nullptr : it->second;
    }
    return pfnNext ? pfnNext(device, pchName) : nullptr;
}

} // namespace

extern "C" __attribute__((visibility("default"))) VKAPI_ATTR VkResult VKAPI_CALL
vkNegotiateLoaderLayerInterfaceVersion(VkNegotiateLayerInterface* pInterface) {
    if (!pInterface || pInterface->sType != LAYER_NEGOTIATE_INTERFACE_STRUCT)
        return VK_ERROR_INITIALIZATION_FAILED;
    pInterface->loaderLayerInterfaceVersion =
        std::min<uint32_t>(pInterface->loaderLayerInterfaceVersion, 2);
    pInterface->pfnGetInstanceProcAddr = GetInstanceProcAddr;
    pInterface->pfnGetDeviceProcAddr = GetDeviceProcAddr;
    pInterface->pfnGetPhysicalDeviceProcAddr = nullptr;
    return VK_SUCCESS;
}
