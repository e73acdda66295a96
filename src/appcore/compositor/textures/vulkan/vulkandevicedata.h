#pragma once

#include "gpu/interop.h"
#include "outside/liquidvr.h"
#include "tandril/textures.h"
#include "vrcommon/vrrenderer/vulkan/vulkanfunctions.h"

#include <memory>

class CVulkanDeviceData;

/// A shared texture as an image of an application's device.
class CImportedImage {
public:
    /// Null on failure, which the gpu layer logs.
    static std::shared_ptr<CImportedImage>
    CreateVulkanImageForSharedTexture(const CVulkanDeviceData& device, gpu::ITexture& texture);
    CImportedImage(const CVulkanDeviceData& device, gpu::ITexture& texture)
        : m_device(device), m_pTexture(&texture) {}
    CImportedImage(const CImportedImage&) = delete;
    ~CImportedImage();

    VkImage Get() const { return m_imported.image; }
    VkFormat GetFormat() const { return m_eFormat; }
    const gpu::TextureDesc_t& GetDesc() const { return m_pTexture->GetDesc(); }

private:
    const CVulkanDeviceData& m_device;
    const gpu::CRef<gpu::ITexture> m_pTexture;
    gpu::Imported_t m_imported;
    VkFormat m_eFormat = VK_FORMAT_UNDEFINED;
    bool m_bOpenedByLiquidVR = false; ///< Then the library owns the image and its memory.
};

/// One queue of an application's Vulkan device, and the command buffers that run on it.
class CVulkanDeviceData {
public:
    struct CommandRecord_t {
        VkCommandBuffer commands = VK_NULL_HANDLE;
        VkFence fence = VK_NULL_HANDLE;
        bool bInFlight = false;
        /// Kept until the commands have run.
        std::vector<std::shared_ptr<CImportedImage>> images;
    };
    /// It is not used again while anybody else holds it, so its fence may be waited for.
    using Commands_t = std::shared_ptr<CommandRecord_t>;

    /// Where the device cannot import memory itself, the second GPU maker's library shares it with
    /// the Direct3D 11 sharing device.
    struct LiquidVRLink_t {
        IALVRDevice* pD3DDevice = nullptr;
        IALVRExtensionVulkan* pExtension = nullptr;
        IALVRDeviceExVulkan* pVulkanDevice = nullptr;
        IALVRGpuSemaphore* pSemaphore = nullptr;
        IALVRSemaphoreVulkan* pVulkanSemaphore = nullptr;
        /// The submissions so far: the semaphore takes each number once the queue has run it.
        uint64_t ulSubmissions = 0;
    };

    /// Null, with the reason logged, for a device that can share neither by itself nor through
    /// the library. The sharing device may be null where the device needs no library.
    static std::unique_ptr<CVulkanDeviceData> Create(const vr::VulkanDevice_t& device,
                                                     gpu::IDevice* pSharingDevice);
    CVulkanDeviceData(const CVulkanDeviceData&) = delete;
    /// Waits for its commands.
    ~CVulkanDeviceData();

    const vr::VulkanDevice_t& GetHandles() const { return m_handles; }
    const VulkanFunctions_t* operator->() const { return &m_functions; }
    /// Null on the device's own path.
    const LiquidVRLink_t* GetLiquidVR() const { return m_pLiquidVR.get(); }

    /// Null on failure.
    Commands_t BeginCommandBuffer();
    /// Submits to the queue, and through the library tells the Direct3D 11 side when it has run.
    /// The wait lasts 100 ms at most.
    bool EndCommandBuffer(CommandRecord_t& record, bool bWait);
    /// On any thread. A lost device counts as finished.
    bool WaitForCommands(const CommandRecord_t& record, gpu::Timeout_t timeout) const;

private:
    explicit CVulkanDeviceData(const vr::VulkanDevice_t& device) : m_handles(device) {}
    bool LinkLiquidVR(gpu::IDevice* pSharingDevice);
    Commands_t TakeFreeRecord();
    Commands_t AddRecord();

    const vr::VulkanDevice_t m_handles;
    VulkanFunctions_t m_functions{};
    VkCommandPool m_pool = VK_NULL_HANDLE;
    std::vector<Commands_t> m_records;
    std::unique_ptr<LiquidVRLink_t, void (*)(LiquidVRLink_t*)> m_pLiquidVR{nullptr, nullptr};
};
