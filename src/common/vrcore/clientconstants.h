#pragma once

#include <array>

// The Vulkan extensions of the composition library, which the client and the display runtime's
// driver and plug-ins must agree on.

inline constexpr std::array k_requiredLatticeInstanceExtensions = {"VK_EXT_debug_utils"};

inline constexpr std::array k_requiredLatticeDeviceExtensions = {
    "VK_KHR_external_memory_fd",
    "VK_KHR_timeline_semaphore",
    "VK_EXT_extended_dynamic_state3",
};

/// Shared semaphores are optional because software drivers have none; our keyed mutexes and shared
/// fences need no extension.
inline constexpr std::array k_optionalLatticeDeviceExtensions = {
    "VK_KHR_external_semaphore_fd",     "VK_EXT_global_priority",   "VK_EXT_queue_family_foreign",
    "VK_NV_compute_shader_derivatives", "VK_KHR_dynamic_rendering",
};

/// Where an OpenXR session finds the application's GPU frame time.
inline constexpr const char* k_pchAppGpuFrameTimeMetricPath = "/perfmetrics_meta/app/gpu_frametime";
