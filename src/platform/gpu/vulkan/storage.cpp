/*
 * Allocates, maps, imports and exports the Vulkan memory behind one image or buffer. Allocate
 * picks a memory type by placement, then imports shared memory or makes its own. Upload and
 * readback memory is mapped at once and stays so until it is freed; other memory is marked for
 * initialization unless it was imported. Export hands out a descriptor with the size and type that
 * an importing Allocate compares with its own.
 */
#include "gpu/vulkan/storage.h"

#include <sys/mman.h>
#include <unistd.h>

namespace gpu {
namespace {

// Vulkan lets at most one of image and buffer be set. The result points to pNext, which must
// outlive its use.
VkMemoryDedicatedAllocateInfo Dedicate(VkImage image, VkBuffer buffer, const void* pNext) {
    return {VK_STRUCTURE_TYPE_MEMORY_DEDICATED_ALLOCATE_INFO, pNext, image, buffer};
}

} // namespace

VkResult ImportMemory(PFN_vkAllocateMemory pfnAllocate, VkDevice device,
                      const ExternalMemory_t& external, VkImage image, VkBuffer buffer,
                      VkDeviceMemory& memory) {
    // Vulkan takes over the descriptor of a successful import, so it gets a duplicate and the
    // caller keeps the original.
    auto copy = external.descriptor.Duplicate();
    if (!copy)
        return VK_ERROR_TOO_MANY_OBJECTS;
    const VkImportMemoryFdInfoKHR import{.sType = VK_STRUCTURE_TYPE_IMPORT_MEMORY_FD_INFO_KHR,
                                         .handleType = k_sharedMemoryType,
                                         .fd = copy->Get()};
    const auto dedicated = Dedicate(image, buffer, &import);
    const VkMemoryAllocateInfo info{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO, &dedicated,
                                    external.ulSize, external.unMemoryType};
    VkDeviceMemory imported = VK_NULL_HANDLE;
    const VkResult result = pfnAllocate(device, &info, nullptr, &imported);
    if (result == VK_SUCCESS) {
        // The descriptor is now the driver's, so the copy must let go of it. After a failure it
        // stays with the copy.
        copy->Release();
        memory = imported;
    }
    return result;
}

CStorage::~CStorage() {
    // Allocate sets m_ulSize before it has memory, so only the handle tells whether there is
    // something to free and uncount.
    if (!m_memory)
        return;
    m_vk.vkFreeMemory(m_vk, m_memory, nullptr);
    m_vk.GetCounters().ulMemoryInUse -= m_ulSize;
}

std::optional<uint32_t> CStorage::ChooseMemoryType(uint32_t unAllowedTypes) const {
    constexpr VkMemoryPropertyFlags k_mappable =
        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    // Tried in order, the second as a fallback. Any type meets a wish of zero, so device
    // placements settle for whatever is allowed, while mapped ones fail rather than go without
    // coherent memory.
    std::array<VkMemoryPropertyFlags, 2> wishes{VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 0};
    if (m_ePlacement == EPlacement::Upload)
        wishes = {k_mappable, k_mappable};
    else if (m_ePlacement == EPlacement::Readback)
        wishes = {k_mappable | VK_MEMORY_PROPERTY_HOST_CACHED_BIT, k_mappable};

    const VkPhysicalDeviceMemoryProperties& memory = m_vk.GetAdapter().memory;
    for (const VkMemoryPropertyFlags wish : wishes) {
        for (uint32_t i = 0; i < memory.memoryTypeCount; ++i) {
            // With allowed types 0b110, type 0 is passed over even if it is device-local. If type
            // 2 is local and type 1 is not, the first round returns 2; if neither is, the second
            // returns 1.
            if ((unAllowedTypes >> i & 1) && (memory.memoryTypes[i].propertyFlags & wish) == wish)
                return i;
        }
    }
    return std::nullopt;
}

EResult CStorage::Allocate(const VkMemoryRequirements& needs, VkImage image, VkBuffer buffer,
                           const ExternalMemory_t* pImport) {
    const auto unType = ChooseMemoryType(needs.memoryTypeBits);
    if (!unType)
        return Fail(EResult::Unsupported, "No memory type suits the resource");
    m_ulSize = needs.size;
    m_unMemoryType = *unType;

    if (pImport) {
        // Vulkan needs both to equal those of the exporter's allocation, so a mismatch is refused
        // before the driver sees it.
        if (pImport->ulSize != m_ulSize || pImport->unMemoryType != m_unMemoryType)
            return Fail(EResult::InvalidArgument, "Shared memory does not fit its description");
        GPU_TRY(Check(ImportMemory(m_vk.vkAllocateMemory, m_vk, *pImport, image, buffer, m_memory),
                      "Importing memory"));
    } else {
        const VkExportMemoryAllocateInfo exportable{VK_STRUCTURE_TYPE_EXPORT_MEMORY_ALLOCATE_INFO,
                                                    nullptr, k_sharedMemoryType};
        const auto dedicated = Dedicate(image, buffer, IsShared() ? &exportable : nullptr);
        const VkMemoryAllocateInfo info{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO, &dedicated,
                                        m_ulSize, m_unMemoryType};
        GPU_TRY(Check(m_vk.vkAllocateMemory(m_vk, &info, nullptr, &m_memory), "vkAllocateMemory"));
    }
    // Counted before mapping, so that the destructor's subtraction is right even if mapping fails.
    m_vk.GetCounters().ulMemoryInUse += m_ulSize;
    m_vk.Count(&CLogicalDevice::Counters_t::ulAllocations);

    if (m_ePlacement == EPlacement::Device || m_ePlacement == EPlacement::Shared) {
        // Imported memory may already hold contents, which zeros would destroy.
        m_bUninitialized = !pImport;
        return EResult::Ok;
    }
    void* pMapped = nullptr;
    GPU_TRY(Check(m_vk.vkMapMemory(m_vk, m_memory, 0, VK_WHOLE_SIZE, 0, &pMapped), "vkMapMemory"));
    m_pMapped = static_cast<std::byte*>(pMapped);
    return EResult::Ok;
}

EResult CStorage::Export(ExternalMemory_t& memory) const {
    // Needs shared placement, since only then does Allocate ask for exportable memory.
    const VkMemoryGetFdInfoKHR info{VK_STRUCTURE_TYPE_MEMORY_GET_FD_INFO_KHR, nullptr, m_memory,
                                    k_sharedMemoryType};
    int nDescriptor = -1;
    GPU_TRY(Check(m_vk.vkGetMemoryFdKHR(m_vk, &info, &nDescriptor), "vkGetMemoryFdKHR"));

    // The driver's descriptor need not be close-on-exec; our copy is.
    auto copy = os::CFileDescriptor(nDescriptor).Duplicate();
    if (!copy)
        return Fail(EResult::Failed, "Cannot export memory: %s", copy.Error().Text().c_str());
    memory = {.descriptor = std::move(*copy), .ulSize = m_ulSize, .unMemoryType = m_unMemoryType};
    return EResult::Ok;
}

void CStorage::GiveBackMappedPages() const {
    constexpr VkMemoryPropertyFlags k_mappable = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
    const VkPhysicalDeviceMemoryProperties& memory = m_vk.GetAdapter().memory;
    if (!IsShared() || !m_vk.GetAdapter().desc.bSoftware ||
        !(memory.memoryTypes[m_unMemoryType].propertyFlags & k_mappable))
        return;
    void* pMapped = nullptr;
    // Vulkan allows one mapping at a time, and shared memory has no lasting one, as Allocate maps
    // other placements only. If mapping fails, the pages merely stay.
    if (m_vk.vkMapMemory(m_vk, m_memory, 0, VK_WHOLE_SIZE, 0, &pMapped) != VK_SUCCESS)
        return;
    // Memory that another process can import is a shared mapping of the descriptor's pages, so
    // dropping this mapping's pages loses nothing. Only whole pages within the allocation.
    const auto ulPage = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto ulStart = reinterpret_cast<uintptr_t>(pMapped);
    // Rounds the start up and the end down. With pages of 4096, a start of 4100 and a size of
    // 10000 give 8192 to 12288. A small allocation within one page can give an end below the
    // start, and their difference would wrap.
    const uintptr_t ulFirst = (ulStart + ulPage - 1) / ulPage * ulPage;
    const uintptr_t ulEnd = (ulStart + m_ulSize) / ulPage * ulPage;
    if (ulEnd > ulFirst)
        madvise(reinterpret_cast<void*>(ulFirst), ulEnd - ulFirst, MADV_DONTNEED);
    m_vk.vkUnmapMemory(m_vk, m_memory);
}

} // namespace gpu
