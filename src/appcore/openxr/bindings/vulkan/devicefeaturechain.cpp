#include "appcore/openxr/bindings/vulkan/devicefeaturechain.h"

#include "vrcore/log.h"

#include <utility>

namespace {

/// Zero for a structure that is not known here.
size_t GetStructureSize(VkStructureType eType) {
#define VR_SIZE_OF(TYPE, Structure)                                                                \
    case VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_##TYPE:                                                 \
        return sizeof(VkPhysicalDevice##Structure);
    switch (eType) {
        VR_SIZE_OF(FEATURES_2, Features2)
        VR_SIZE_OF(VULKAN_1_1_FEATURES, Vulkan11Features)
        VR_SIZE_OF(VULKAN_1_2_FEATURES, Vulkan12Features)
        VR_SIZE_OF(VULKAN_1_3_FEATURES, Vulkan13Features)
        VR_SIZE_OF(MULTIVIEW_FEATURES, MultiviewFeatures)
        VR_SIZE_OF(DESCRIPTOR_INDEXING_FEATURES, DescriptorIndexingFeatures)
        VR_SIZE_OF(DYNAMIC_RENDERING_FEATURES, DynamicRenderingFeatures)
        VR_SIZE_OF(SYNCHRONIZATION_2_FEATURES, Synchronization2Features)
        VR_SIZE_OF(TIMELINE_SEMAPHORE_FEATURES, TimelineSemaphoreFeatures)
    default:
        return 0;
    }
#undef VR_SIZE_OF
}

/// The structure's switch for timeline semaphores; null if it has none.
const VkBool32* FindTimelineSwitch(const VkBaseInStructure& link) {
    if (link.sType == VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_TIMELINE_SEMAPHORE_FEATURES)
        return &reinterpret_cast<const VkPhysicalDeviceTimelineSemaphoreFeatures&>(link)
                    .timelineSemaphore;
    if (link.sType == VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES)
        return &reinterpret_cast<const VkPhysicalDeviceVulkan12Features&>(link).timelineSemaphore;
    return nullptr;
}

template <class Structure>
void Prepend(VkDeviceCreateInfo& info, Structure& structure) {
    structure.pNext = const_cast<void*>(std::exchange(info.pNext, &structure));
}

} // namespace

CDeviceFeatureChain::CDeviceFeatureChain(VkDeviceCreateInfo& info) {
    bool bCanCopy = true;
    auto* pLink = static_cast<const VkBaseInStructure*>(info.pNext);
    for (; pLink && !FindTimelineSwitch(*pLink); pLink = pLink->pNext)
        bCanCopy = bCanCopy && GetStructureSize(pLink->sType) != 0;

    if (!pLink)
        Prepend(info, m_timeline);
    else if (bCanCopy)
        CopyAndEnable(info, *pLink);
    else if (!*FindTimelineSwitch(*pLink))
        LogWithLevel(LogLevel_Warning,
                     "Timeline semaphores stay off: the application's chain cannot be copied\n");

    if (info.pEnabledFeatures) {
        m_features.features = *std::exchange(info.pEnabledFeatures, nullptr);
        Prepend(info, m_features);
    }
}

void CDeviceFeatureChain::CopyAndEnable(VkDeviceCreateInfo& info, const VkBaseInStructure& last) {
    VkBaseInStructure* pCopy = nullptr;
    for (auto* pLink = static_cast<const VkBaseInStructure*>(info.pNext); pLink != last.pNext;
         pLink = pLink->pNext) {
        const auto* pBytes = reinterpret_cast<const std::byte*>(pLink);
        auto* pNewCopy = reinterpret_cast<VkBaseInStructure*>(
            m_copies.emplace_back(pBytes, pBytes + GetStructureSize(pLink->sType)).data());
        if (pCopy)
            pCopy->pNext = pNewCopy;
        else
            info.pNext = pNewCopy;
        pCopy = pNewCopy;
    }
    *const_cast<VkBool32*>(FindTimelineSwitch(*pCopy)) = VK_TRUE;
}
