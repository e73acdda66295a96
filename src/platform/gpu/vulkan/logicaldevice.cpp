#include "gpu/vulkan/logicaldevice.h"

#include "os/environment.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string>
#include <thread>

namespace gpu {
namespace {

/// Those of the device's features that shaders and states may rely on.
VkPhysicalDeviceFeatures ChooseFeatures(const VkPhysicalDeviceFeatures& offered) {
    using Features = VkPhysicalDeviceFeatures;
    Features chosen{};
    for (const auto pFeature :
         {&Features::robustBufferAccess, &Features::fullDrawIndexUint32,
          &Features::independentBlend, &Features::sampleRateShading, &Features::fillModeNonSolid,
          &Features::largePoints, &Features::samplerAnisotropy, &Features::textureCompressionBC,
          &Features::shaderImageGatherExtended, &Features::shaderStorageImageExtendedFormats,
          &Features::shaderStorageImageWriteWithoutFormat, &Features::shaderClipDistance})
        chosen.*pFeature = offered.*pFeature;
    return chosen;
}

/// As favoured as the threads that wait for it: a process's time-critical threads run at -15.
constexpr int k_nHighPriorityNiceness = -15;
/// The process's session, against each other session of the machine: as much as a niceness
/// may favour. On 15 processors with three busy sessions each, the device's threads may then
/// take two thirds of the machine, some ten processors, where they ask for six.
constexpr int k_nHighPrioritySessionNiceness = -20;

/// A niceness within the session would leave the device's threads level with each busy session
/// elsewhere on the machine, so the session is favoured too where the process leads one.
void FavourSessionOf(const char* pchDevice) {
    const os::CStatus favoured = os::FavourOwnSession(k_nHighPrioritySessionNiceness);
    if (favoured)
        Log(ELogLevel::Info,
            "%s works in a session favoured over the machine's others (niceness %d)", pchDevice,
            k_nHighPrioritySessionNiceness);
    else
        Log(ELogLevel::Info, "%s works in a session level with the machine's others: %s", pchDevice,
            favoured.Error().Code() == ESRCH ? "the process leads no session of its own"
                                             : favoured.Error().Text().c_str());
}

/// The software rasteriser's count of threads, which it reads as its first adapter is listed.
constexpr const char* k_pchRasteriserThreads = "LP_NUM_THREADS";

/// Set once, before there are devices: the high-priority device's threads may run ahead of
/// ordinary ones, since they take no more than this many processors.
std::optional<unsigned> g_unBoundedRasteriserThreads;

std::optional<unsigned> ParseCount(const std::string& sText) {
    unsigned unCount = 0;
    const auto [pchEnd, error] =
        std::from_chars(sText.data(), sText.data() + sText.size(), unCount);
    if (error != std::errc() || pchEnd != sText.data() + sText.size())
        return std::nullopt;
    return unCount;
}

} // namespace

void ShareProcessorsWithOrdinaryThreads() {
    const unsigned unThirdOfProcessors = std::max(std::thread::hardware_concurrency() / 3, 1u);
    std::string sCount = os::GetVariable(k_pchRasteriserThreads);
    if (sCount.empty()) {
        sCount = std::to_string(unThirdOfProcessors);
        if (!os::SetVariable(k_pchRasteriserThreads, sCount))
            return;
    }
    const std::optional<unsigned> unCount = ParseCount(sCount);
    if (unCount && *unCount <= unThirdOfProcessors)
        g_unBoundedRasteriserThreads = *unCount;
    else
        Log(ELogLevel::Info,
            "A device on the processor works on %s threads here, above a third of the %u "
            "processors: its threads stay ordinary ones",
            sCount.c_str(), std::thread::hardware_concurrency());
}

namespace {

/// What a high-priority device on the processor got for its threads, said once in the process.
void LogFavourOnce(const char* pchDevice, const CFavouredThreads& favoured) {
    static std::atomic<bool> s_bLogged = false;
    if (s_bLogged.exchange(true))
        return;
    if (favoured.IsRealtime())
        Log(ELogLevel::Info,
            "%s works on threads that run ahead of ordinary ones (real-time round robin, behind "
            "the time-critical threads), on at most %u of the %u processors",
            pchDevice, *g_unBoundedRasteriserThreads, std::thread::hardware_concurrency());
    else if (!favoured)
        Log(ELogLevel::Info, "%s grants no high priority: this user may not favour its threads",
            pchDevice);
    else
        Log(ELogLevel::Info, "%s works on ordinary threads, favoured within the process's session",
            pchDevice);
}

} // namespace

CFavouredThreads::CFavouredThreads() {
    if (g_unBoundedRasteriserThreads)
        m_realtime.emplace();
    if (!IsRealtime())
        m_favoured.emplace(k_nHighPriorityNiceness);
}

CLogicalDevice::Counters_t& CLogicalDevice::GetProcessCounters() {
    static Counters_t s_counters{};
    return s_counters;
}

MadeObjects_t GetObjectsMadeInProcess() {
    const CLogicalDevice::Counters_t& counters = CLogicalDevice::GetProcessCounters();
    return {counters.ulObjects, counters.ulAllocations, counters.ulPipelines,
            counters.ulRenderPasses};
}

CLogicalDevice::~CLogicalDevice() {
    if (m_device)
        vkDestroyDevice(m_device, nullptr);
}

EResult CLogicalDevice::Init(bool bHighPriority) {
    if (bHighPriority && m_adapter.bGlobalPriority && Create(true) == VK_SUCCESS) {
    } else if (bHighPriority && m_adapter.desc.bSoftware) {
        // A device on the processor runs its queue on threads that it starts with the device.
        // Favoured, its work goes ahead of other processes' as a GPU's high-priority queue's would;
        // level with other processes, a busy machine would hold every frame up.
        const CFavouredThreads favoured;
        LogFavourOnce(m_adapter.properties.deviceName, favoured);
        if (favoured)
            FavourSessionOf(m_adapter.properties.deviceName);
        GPU_TRY(Check(Create(false), "vkCreateDevice"));
    } else if (bHighPriority) {
        Log(ELogLevel::Info, "%s grants no high priority", m_adapter.properties.deviceName);
    }
    if (!m_device)
        GPU_TRY(Check(Create(false), "vkCreateDevice"));
    volkLoadDeviceTable(this, m_device);
    m_pInstance->LogValidation(m_adapter.properties.deviceName);
    return EResult::Ok;
}

VkResult CLogicalDevice::Create(bool bHighPriority) {
    std::vector<const char*> extensions(std::begin(k_requiredDeviceExtensions),
                                        std::end(k_requiredDeviceExtensions));
    if (m_adapter.bSwapChains)
        extensions.push_back(VK_KHR_SWAPCHAIN_EXTENSION_NAME);
    if (bHighPriority)
        extensions.push_back(VK_EXT_GLOBAL_PRIORITY_EXTENSION_NAME);

    const VkDeviceQueueGlobalPriorityCreateInfoEXT priority{
        .sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_GLOBAL_PRIORITY_CREATE_INFO_EXT,
        .globalPriority = VK_QUEUE_GLOBAL_PRIORITY_HIGH_EXT};
    const float flPriority = 1.0f;
    const VkDeviceQueueCreateInfo queue{.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO,
                                        .pNext = bHighPriority ? &priority : nullptr,
                                        .queueFamilyIndex = m_adapter.unQueueFamily,
                                        .queueCount = 1,
                                        .pQueuePriorities = &flPriority};

    const VkPhysicalDeviceRobustness2FeaturesEXT robustness{
        .sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ROBUSTNESS_2_FEATURES_EXT,
        .nullDescriptor = VK_TRUE};
    const VkPhysicalDeviceFeatures features = ChooseFeatures(m_adapter.features);
    const VkDeviceCreateInfo info{.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO,
                                  .pNext = &robustness,
                                  .queueCreateInfoCount = 1,
                                  .pQueueCreateInfos = &queue,
                                  .enabledExtensionCount = static_cast<uint32_t>(extensions.size()),
                                  .ppEnabledExtensionNames = extensions.data(),
                                  .pEnabledFeatures = &features};
    VkDevice device = VK_NULL_HANDLE;
    const VkResult result = vkCreateDevice(m_adapter.physicalDevice, &info, nullptr, &device);
    if (result == VK_SUCCESS)
        m_device = device;
    return result;
}

VkFormatFeatureFlags CLogicalDevice::GetImageFeatures(VkFormat format) const {
    VkFormatProperties properties{};
    vkGetPhysicalDeviceFormatProperties(m_adapter.physicalDevice, format, &properties);
    return properties.optimalTilingFeatures;
}

VkFormat CLogicalDevice::Substitute(VkFormat format) const {
    if (format == VK_FORMAT_D24_UNORM_S8_UINT &&
        !(GetImageFeatures(format) & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT))
        return VK_FORMAT_D32_SFLOAT_S8_UINT;
    return format;
}

void CLogicalDevice::SetName(VkObjectType type, const void* pHandle, std::string_view sName) const {
    if (!m_pInstance->HasDebugUtils())
        return;
    const std::string sTerminated(sName);
    const VkDebugUtilsObjectNameInfoEXT info{.sType =
                                                 VK_STRUCTURE_TYPE_DEBUG_UTILS_OBJECT_NAME_INFO_EXT,
                                             .objectType = type,
                                             .objectHandle = reinterpret_cast<uint64_t>(pHandle),
                                             .pObjectName = sTerminated.c_str()};
    vkSetDebugUtilsObjectNameEXT(m_device, &info);
}

} // namespace gpu
