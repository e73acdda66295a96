/*
 * Owns a window's surface: null at first, made by Init, and passed to Vulkan calls as a plain
 * handle.
 */
#pragma once

#include "gpu/vulkan/instance.h"

namespace gpu {

/// The VkSurfaceKHR of a window.
class CWindowSurface {
public:
    explicit CWindowSurface(const CInstance& instance) : m_instance(instance.Get()) {}
    CWindowSurface(const CWindowSurface&) = delete;
    ~CWindowSurface();

    EResult Init(const os::NativeWindow_t& window);

    operator VkSurfaceKHR() const { return m_surface; }

private:
    // A bare handle, so the instance must outlive this object.
    const VkInstance m_instance;
    VkSurfaceKHR m_surface = VK_NULL_HANDLE;
};

} // namespace gpu
