#pragma once

#include "os/clock.h"
#include "support/barevulkan.h"

/// What the bare machine spends to show an unchanged picture on a panel: a program of its own
/// Vulkan device that copies an image of the panel's size into another at each vsync and waits
/// for the copy.
class CPanelCopy {
public:
    CPanelCopy(uint32_t unWidth, uint32_t unHeight);

    /// This process's processor time over `length` of copies at unVsyncsPerSecond, in percent of
    /// one core.
    double MeasureCpuPercent(os::Duration length, uint32_t unVsyncsPerSecond);

private:
    VkImage CreateImage(uint32_t unWidth, uint32_t unHeight);
    void RecordCopy(uint32_t unWidth, uint32_t unHeight);
    void CopyOnce();

    bench::BareDevice_t m_bare;
    VkCommandBuffer m_commands = VK_NULL_HANDLE;
    VkFence m_fence = VK_NULL_HANDLE;
    VkImage m_source = VK_NULL_HANDLE, m_target = VK_NULL_HANDLE;
};
