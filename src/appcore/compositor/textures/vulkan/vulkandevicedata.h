#pragma once

#include "gpu/interop.h"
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

    /// Null, with the reason logged, for a device that cannot import memory.
    static std::unique_ptr<CVulkanDeviceData> Create(const vr::VulkanDevice_t& device);
    CVulkanDeviceData(const CVulkanDeviceData&) = delete;
    /// Waits for its commands.
    ~CVulkanDeviceData();

    const vr::VulkanDevice_t& GetHandles() const { return m_handles; }
    const VulkanFunctions_t* operator->() const { return &m_functions; }

    /// Null on failure.
    Commands_t BeginCommandBuffer();
    /// Submits to the queue. The wait lasts 100 ms at most.
    bool EndCommandBuffer(CommandRecord_t& record, bool bWait);
    /// On any thread. A lost device counts as finished.
    bool WaitForCommands(const CommandRecord_t& record, gpu::Timeout_t timeout) const;

private:
    explicit CVulkanDeviceData(const vr::VulkanDevice_t& device) : m_handles(device) {}
    Commands_t TakeFreeRecord();
    Commands_t AddRecord();

    const vr::VulkanDevice_t m_handles;
    VulkanFunctions_t m_functions{};
    VkCommandPool m_pool = VK_NULL_HANDLE;
    std::vector<Commands_t> m_records;
};
