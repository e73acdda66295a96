/*
 * Collects the extensions, layers and queues for creating a Vulkan instance or device. What the
 * driver offers is listed first; Enable then picks from that list, and Fill points a create info
 * at the result. The instance builder lists its extensions when constructed, but layers need
 * LoadAvailableLayers and device extensions need LoadDeviceExtensions before anything can be
 * enabled. Fill comes last, as later additions may move the arrays that it points to.
 */
#include "lattice/vulkan/builders.h"

#include "lattice/fail.h"
#include "lattice/vulkan/enumerate.h"

#include <algorithm>

namespace lattice {
namespace {

constexpr const char* k_requiredInstanceExtensions[] = {"VK_EXT_debug_utils"};
constexpr const char* k_requiredDeviceExtensions[] = {"VK_KHR_external_memory_fd",
                                                      "VK_KHR_timeline_semaphore"};
constexpr const char* k_optionalDeviceExtensions[] = {
    "VK_KHR_external_semaphore_fd", "VK_EXT_extended_dynamic_state3",   "VK_EXT_global_priority",
    "VK_EXT_queue_family_foreign",  "VK_NV_compute_shader_derivatives", "VK_KHR_dynamic_rendering"};

// One entry for each queue that a family can be given, so the array's size is also AddQueue's
// limit.
constexpr float k_queuePriorities[] = {1, 1};

} // namespace

bool CNameSelection::Enable(const char* pchName) {
    const auto iName = m_available.find(pchName);
    if (iName == m_available.end())
        return false;
    // Comparing pointers is enough here: equal names find the same set element, whose text stays
    // in place while others are added.
    if (std::ranges::count(m_enabled, iName->c_str()) == 0)
        m_enabled.push_back(iName->c_str());
    return true;
}

CVkInstanceBuilder::CVkInstanceBuilder(PFN_vkGetInstanceProcAddr pfnGetProcAddr)
    : m_pfnGetProcAddr(pfnGetProcAddr) {
    LoadExtensions(nullptr);
}

void CVkInstanceBuilder::LoadExtensions(const char* pchLayer) {
    // With a null layer Vulkan lists the extensions of the implementation and of implicitly
    // enabled layers, otherwise those of the named layer. A name offered twice is kept once.
    for (const auto& extension : EnumerateVulkan<VkExtensionProperties>(
             LATTICE_VK_FUNCTION(m_pfnGetProcAddr, nullptr, vkEnumerateInstanceExtensionProperties),
             pchLayer))
        m_extensions.Offer(extension.extensionName);
}

bool CVkInstanceBuilder::EnableLatticeExtensions() {
    for (const char* pchName : k_requiredInstanceExtensions) {
        if (!EnableExtension(pchName))
            return LATTICE_FAIL("missing required instance extension %s", pchName);
    }
    return true;
}

bool CVkInstanceBuilder::LoadAvailableLayers() {
    const auto pfnEnumerate =
        LATTICE_VK_FUNCTION(m_pfnGetProcAddr, nullptr, vkEnumerateInstanceLayerProperties);
    for (const auto& layer : EnumerateVulkan<VkLayerProperties>(pfnEnumerate))
        m_layers.Offer(layer.layerName);
    // False only when the function itself is missing; an empty list of layers is no failure.
    return pfnEnumerate;
}

bool CVkInstanceBuilder::EnableLayer(const char* pchName) {
    if (!m_layers.Enable(pchName))
        return false;
    LoadExtensions(pchName);
    return true;
}

void CVkInstanceBuilder::Fill(VkInstanceCreateInfo& info) const {
    // Only these four fields are written, so the caller fills in the rest of the structure.
    info.enabledExtensionCount = m_extensions.GetEnabled().size();
    info.ppEnabledExtensionNames = m_extensions.GetEnabled().data();
    info.enabledLayerCount = m_layers.GetEnabled().size();
    info.ppEnabledLayerNames = m_layers.GetEnabled().data();
}

bool CVkDeviceBuilder::LoadDeviceExtensions(VkInstance instance, VkPhysicalDevice device,
                                            PFN_vkGetInstanceProcAddr pfnGetProcAddr) {
    for (const auto& extension : EnumerateVulkan<VkExtensionProperties>(
             LATTICE_VK_FUNCTION(pfnGetProcAddr, instance, vkEnumerateDeviceExtensionProperties),
             device, nullptr))
        m_extensions.Offer(extension.extensionName);
    // Also false when the function could not be found, since the list then comes back empty.
    return !m_extensions.IsEmpty();
}

bool CVkDeviceBuilder::EnableLatticeExtensions() {
    for (const char* pchName : k_requiredDeviceExtensions) {
        if (!EnableExtension(pchName))
            return LATTICE_FAIL("missing required device extension %s", pchName);
    }
    for (const char* pchName : k_optionalDeviceExtensions) {
        // A missing one costs a warning only, whereas a missing required one above ends the call.
        if (!EnableExtension(pchName))
            LogWithLevel(LogLevel_Warning, "%s: missing optional device extension %s", __func__,
                         pchName);
    }
    return true;
}

bool CVkDeviceBuilder::AddQueue(const PhysicalDeviceDesc_t& device, uint32_t unFamily) {
    if (unFamily >= device.families.size())
        return false;
    const auto iQueues =
        std::ranges::find(m_queues, unFamily, &VkDeviceQueueCreateInfo::queueFamilyIndex);
    // Vulkan wants one entry per family, so a repeated request raises the count instead. Asked
    // three times for a family of 16 queues, the count goes 1, 2, 2, held by the two priorities;
    // for a family with a single queue it stays at 1.
    if (iQueues == m_queues.end())
        m_queues.push_back({.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO,
                            .queueFamilyIndex = unFamily,
                            .queueCount = 1,
                            .pQueuePriorities = k_queuePriorities});
    else if (iQueues->queueCount <
             std::min<size_t>(device.families[unFamily].queueCount, std::size(k_queuePriorities)))
        ++iQueues->queueCount;
    return true;
}

void CVkDeviceBuilder::Fill(VkDeviceCreateInfo& info) const {
    info.enabledExtensionCount = m_extensions.GetEnabled().size();
    info.ppEnabledExtensionNames = m_extensions.GetEnabled().data();
    info.queueCreateInfoCount = m_queues.size();
    info.pQueueCreateInfos = m_queues.data();
}

} // namespace lattice
