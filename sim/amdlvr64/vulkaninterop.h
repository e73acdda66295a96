#pragma once

#include "amdlvr64/liquidvrobjects.h"

#include <volk.h>

#include <map>

// The library's sharing with an application's Vulkan device. The driver under the stand-in can
// import memory whatever the device has enabled, as the vendor's own driver can; semaphores are
// the Direct3D 11 side's shared fences, signalled and waited for from the CPU.

/// The Vulkan side of a semaphore, holding the Direct3D 11 side.
class CSemaphoreVulkan final : public CALVRObject<IALVRSemaphoreVulkan> {
public:
    explicit CSemaphoreVulkan(CGpuSemaphore& semaphore) : m_semaphore(semaphore) {
        m_semaphore.AddRef();
    }

    gpu::IFence& GetFence() const { return m_semaphore.GetFence(); }

private:
    ~CSemaphoreVulkan() override { m_semaphore.Release(); }

    CGpuSemaphore& m_semaphore;
};

class CDeviceExVulkan final : public CALVRObject<IALVRDeviceExVulkan> {
public:
    explicit CDeviceExVulkan(VkDevice device);

    ALVR_RESULT OpenLVRSemaphore(IALVRGpuSemaphore* pSemaphore,
                                 IALVRSemaphoreVulkan** ppSemaphore) override;
    ALVR_RESULT OpenSharedImage(const ALVRVulkanOpenImageDesc_t* pDesc, VkImage* pImage) override;
    ALVR_RESULT CloseSharedImage(VkImage image) override;
    ALVR_RESULT QueueSemaphoreSignal(VkQueue queue, IALVRSemaphoreVulkan* pSemaphore,
                                     uint64_t ulValue) override;
    ALVR_RESULT QueueSemaphoreWait(VkQueue queue, IALVRSemaphoreVulkan* pSemaphore,
                                   uint64_t ulValue) override;

private:
    struct OpenImage_t {
        gpu::CRef<gpu::ITexture> pTexture; ///< Open while its memory is imported.
        VkDeviceMemory memory;
    };

    ~CDeviceExVulkan() override;
    /// Until the queue's work so far has finished.
    ALVR_RESULT FinishQueue(VkQueue queue) const;

    const VkDevice m_device;
    VolkDeviceTable m_vk{};
    std::mutex m_mutex;
    std::map<VkImage, OpenImage_t> m_images;
};

class CExtensionVulkan final : public CALVRObject<IALVRExtensionVulkan> {
public:
    /// Once per process; false without a Vulkan loader.
    static bool LoadVulkan();

    explicit CExtensionVulkan(VkInstance instance) : m_instance(instance) {}

    ALVR_RESULT CreateALVRDeviceExVulkan(VkDevice device, IALVRDeviceExVulkan** ppDevice) override;

private:
    const VkInstance m_instance;
};
