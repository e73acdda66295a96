#pragma once

#include "gpu/interop.h"
#include "support/vulkan/vulkanapplication.h"
#include "tandril/textures.h"

namespace support {

/// Runs commands on an application's queue, one lot at a time.
class CApplicationCommands {
public:
    explicit CApplicationCommands(const CVulkanApplication& vk);
    CApplicationCommands(const CApplicationCommands&) = delete;
    ~CApplicationCommands();

    /// The lot before must have been waited for.
    void Submit(const std::function<void(VkCommandBuffer)>& record);
    bool Wait(gpu::Timeout_t timeout = std::chrono::minutes(1)) const;

private:
    const CVulkanApplication& m_vk;
    const VkDevice m_device = m_vk.GetQueue().device;
    VkCommandPool m_pool;
    VkCommandBuffer m_commands;
    VkFence m_fence;
};

/// An application's image with the shape and content of a shared texture, which is easier to fill.
class CApplicationImage {
public:
    /// Throws when it cannot be imported.
    CApplicationImage(const CVulkanApplication& vk, gpu::ITexture& texture,
                      VkImageLayout eLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    CApplicationImage(const CApplicationImage&) = delete;
    ~CApplicationImage();

    VkImage Get() const { return m_imported.image; }

    /// As it is submitted.
    vr::VulkanTextureArrayData_t data{};

private:
    const CVulkanApplication& m_vk;
    const gpu::CRef<gpu::ITexture> m_pTexture;
    gpu::Imported_t m_imported;
};

} // namespace support
