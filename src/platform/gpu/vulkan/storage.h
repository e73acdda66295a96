#pragma once

#include "gpu/interop.h"
#include "gpu/vulkan/holdable.h"
#include "gpu/vulkan/logicaldevice.h"

namespace gpu {

inline constexpr auto k_sharedMemoryType = VK_EXTERNAL_MEMORY_HANDLE_TYPE_OPAQUE_FD_BIT;

enum class EPlacement {
    Device,
    Upload,   ///< Mapped; the CPU writes it.
    Readback, ///< Mapped; the CPU also reads it.
    Shared,   ///< On the device, and other processes can import it.
};

/// The memory of an image or buffer: what batches hold, and what barriers are about.
class CStorage : public CHoldable {
public:
    bool IsShared() const { return m_ePlacement == EPlacement::Shared; }
    bool IsUpload() const { return m_ePlacement == EPlacement::Upload; }

    /// Null unless the placement is a mapped one.
    std::byte* GetMapped() const { return m_pMapped; }

    /// True once: for whoever must record the first layout and the zeros.
    bool TakeUninitialized() { return std::exchange(m_bUninitialized, false); }
    virtual void RecordInitialization(VkCommandBuffer commands) const = 0;
    virtual void RecordOwnership(VkCommandBuffer commands, EOwnership eChange) const = 0;

    EResult Export(ExternalMemory_t& memory) const;

    /// On a device on the processor, where the memory of a shared resource is the process's own
    /// and every device that opens it maps it anew, gives back the pages that this device's mapping
    /// holds. The memory keeps what they hold, and this device's next use maps them again.
    void GiveBackMappedPages() const;

    /// The batch whose uses of it so far are all in its prologue; zero if none is.
    uint64_t GetPrologueBatch() const { return m_ulPrologueBatch; }
    void SetPrologueBatch(uint64_t ulBatch) { m_ulPrologueBatch = ulBatch; }

protected:
    CStorage(const CLogicalDevice& vk, EPlacement ePlacement)
        : m_vk(vk), m_ePlacement(ePlacement) {}
    ~CStorage() override;

    /// Allocates for the one of image and buffer that is given, or imports.
    EResult Allocate(const VkMemoryRequirements& needs, VkImage image, VkBuffer buffer,
                     const ExternalMemory_t* pImport);

    const CLogicalDevice& m_vk;
    VkDeviceMemory m_memory = VK_NULL_HANDLE;

private:
    std::optional<uint32_t> ChooseMemoryType(uint32_t unAllowedTypes) const;

    const EPlacement m_ePlacement;
    uint64_t m_ulSize = 0;
    uint32_t m_unMemoryType = 0;
    std::byte* m_pMapped = nullptr;
    bool m_bUninitialized = false;
    uint64_t m_ulPrologueBatch = 0;
};

/// Imports a copy of the descriptor, on any device, for the one of image and buffer that is given.
VkResult ImportMemory(PFN_vkAllocateMemory pfnAllocate, VkDevice device,
                      const ExternalMemory_t& external, VkImage image, VkBuffer buffer,
                      VkDeviceMemory& memory);

} // namespace gpu
