#pragma once

#include "gpu/vulkan/instance.h"
#include "gpu/vulkan/report.h"
#include "os/thread.h"

#include <atomic>
#include <optional>

namespace gpu {

/// While it lives, the threads that the calling thread starts are the threads that a high-priority
/// device works on. Where the process bounded its devices on the processor to a share of the
/// machine (ShareProcessorsWithOrdinaryThreads()) and the kernel lets it, they run ahead of every
/// ordinary thread, behind the process's time-critical ones. Otherwise they are as favoured as the
/// most favoured ordinary threads of the process's own session: unbounded, a device on the
/// processor works on as many threads as the machine has processors, which ahead of ordinary ones
/// would leave none to the application whose frames it draws, nor to anyone else. False where
/// both were refused.
class CFavouredThreads {
public:
    CFavouredThreads();

    explicit operator bool() const { return IsRealtime() || (m_favoured && *m_favoured); }
    bool IsRealtime() const { return m_realtime && *m_realtime; }

private:
    std::optional<os::CStartThreadsRealtime> m_realtime;
    std::optional<os::CStartThreadsAtNiceness> m_favoured;
};

/// A VkDevice with its function table: `vk.vkCreateImage(vk, ...)`. Usable on any thread.
class CLogicalDevice : public VolkDeviceTable {
public:
    struct Counters_t {
        std::atomic<uint64_t> ulMemoryInUse;
        std::atomic<uint64_t> ulAllocations;
        std::atomic<uint64_t> ulPipelines;
        std::atomic<uint64_t> ulRenderPasses;
        std::atomic<uint64_t> ulSubmissions;
        std::atomic<uint64_t> ulObjects;
    };

    CLogicalDevice(std::shared_ptr<CInstance> pInstance, Adapter_t adapter)
        : VolkDeviceTable{}, m_pInstance(std::move(pInstance)), m_adapter(std::move(adapter)) {}
    ~CLogicalDevice();

    EResult Init(bool bHighPriority);

    operator VkDevice() const { return m_device; }
    const CInstance& GetInstance() const { return *m_pInstance; }
    const Adapter_t& GetAdapter() const { return m_adapter; }
    const VkPhysicalDeviceLimits& GetLimits() const { return m_adapter.properties.limits; }
    Counters_t& GetCounters() const { return m_counters; }
    /// What all devices of this process have made since the layer was loaded.
    static Counters_t& GetProcessCounters();
    /// One more of what `pMember` counts, on this device and in the process's total.
    void Count(std::atomic<uint64_t> Counters_t::*pMember) const {
        (m_counters.*pMember).fetch_add(1, std::memory_order_relaxed);
        (GetProcessCounters().*pMember).fetch_add(1, std::memory_order_relaxed);
    }

    VkFormatFeatureFlags GetImageFeatures(VkFormat format) const;

    /// The format itself, or its stand-in where the device has no 24-bit depth.
    VkFormat Substitute(VkFormat format) const;

    void SetName(VkObjectType type, const void* pHandle, std::string_view sName) const;

private:
    VkResult Create(bool bHighPriority);

    std::shared_ptr<CInstance> m_pInstance;
    Adapter_t m_adapter;
    VkDevice m_device = VK_NULL_HANDLE;
    mutable Counters_t m_counters;
};

/// Owns one Vulkan object of a device.
template <typename Handle, auto k_pfnDestroy>
class CUnique {
public:
    CUnique() = default;
    CUnique(CUnique&& other) noexcept
        : m_pDevice(other.m_pDevice), m_handle(std::exchange(other.m_handle, nullptr)) {}
    CUnique& operator=(CUnique other) noexcept {
        std::swap(m_pDevice, other.m_pDevice);
        std::swap(m_handle, other.m_handle);
        return *this;
    }
    ~CUnique() {
        if (m_handle)
            (m_pDevice->*k_pfnDestroy)(*m_pDevice, m_handle, nullptr);
    }

    operator Handle() const { return m_handle; }
    const Handle* Address() const { return &m_handle; }

    /// Where a creating call writes the handle. The object must be empty.
    Handle* Put(const CLogicalDevice& vk) {
        vk.Count(&CLogicalDevice::Counters_t::ulObjects);
        m_pDevice = &vk;
        return &m_handle;
    }

private:
    const CLogicalDevice* m_pDevice = nullptr;
    Handle m_handle = VK_NULL_HANDLE;
};

#define GPU_UNIQUE(Name) using CUnique##Name = CUnique<Vk##Name, &VolkDeviceTable::vkDestroy##Name>
GPU_UNIQUE(Buffer);
GPU_UNIQUE(CommandPool);
GPU_UNIQUE(DescriptorSetLayout);
GPU_UNIQUE(Fence);
GPU_UNIQUE(Framebuffer);
GPU_UNIQUE(Image);
GPU_UNIQUE(ImageView);
GPU_UNIQUE(Pipeline);
GPU_UNIQUE(PipelineCache);
GPU_UNIQUE(PipelineLayout);
GPU_UNIQUE(QueryPool);
GPU_UNIQUE(RenderPass);
GPU_UNIQUE(Sampler);
GPU_UNIQUE(Semaphore);
GPU_UNIQUE(ShaderModule);
GPU_UNIQUE(SwapchainKHR);
#undef GPU_UNIQUE

} // namespace gpu

/// Makes a Vulkan object in a CUnique, and gives an EResult.
#define GPU_CREATE(vk, function, info, unique)                                                     \
    ::gpu::Check((vk).function((vk), &(info), nullptr, (unique).Put(vk)), #function)
