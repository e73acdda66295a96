/*
 * Makes a Vulkan surface for a Wayland or X11 window and destroys it with its owner. Init fills in
 * the create info for the window's system and hands it to Create, which looks the creating
 * function up by name in the instance and turns a failure into a result.
 */
#include "gpu/vulkan/windowsurface.h"

#include "gpu/vulkan/report.h"

// Only types: the layer links no window system.
#include <X11/Xlib.h>
#include <vulkan/vulkan_wayland.h>
#include <vulkan/vulkan_xlib.h>

namespace gpu {
namespace {

template <typename Function, typename Info>
EResult Create(VkInstance instance, const char* pchFunction, const Info& info,
               VkSurfaceKHR& surface) {
    // The lookup gives null where the instance lacks the surface extension, so this is tested
    // before the call.
    const auto pfnCreate = reinterpret_cast<Function>(vkGetInstanceProcAddr(instance, pchFunction));
    if (!pfnCreate)
        return Fail(EResult::Unsupported, "The Vulkan driver lacks %s", pchFunction);
    return Check(pfnCreate(instance, &info, nullptr, &surface), pchFunction);
}

} // namespace

// Swap chains made on the surface must be gone by now, and the instance must still be alive.
CWindowSurface::~CWindowSurface() {
    if (m_surface)
        vkDestroySurfaceKHR(m_instance, m_surface, nullptr);
}

EResult CWindowSurface::Init(const os::NativeWindow_t& window) {
    if (!window.pDisplay || !window.unWindow)
        return Fail(EResult::InvalidArgument, "Cannot make a swap chain without a window");

    // On Wayland unWindow carries a wl_surface pointer as an integer; anything else is taken as an
    // X11 window ID.
    if (window.eSystem == os::NativeWindow_t::ESystem::Wayland) {
        const VkWaylandSurfaceCreateInfoKHR info{
            .sType = VK_STRUCTURE_TYPE_WAYLAND_SURFACE_CREATE_INFO_KHR,
            .display = static_cast<wl_display*>(window.pDisplay),
            .surface = reinterpret_cast<wl_surface*>(window.unWindow)};
        return Create<PFN_vkCreateWaylandSurfaceKHR>(m_instance, "vkCreateWaylandSurfaceKHR", info,
                                                     m_surface);
    }
    const VkXlibSurfaceCreateInfoKHR info{.sType = VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR,
                                          .dpy = static_cast<Display*>(window.pDisplay),
                                          .window = window.unWindow};
    return Create<PFN_vkCreateXlibSurfaceKHR>(m_instance, "vkCreateXlibSurfaceKHR", info,
                                              m_surface);
}

} // namespace gpu
