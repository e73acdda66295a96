#pragma once

#include <cstdint>

namespace os {

/// What a graphics interface needs in order to present to a window.
struct NativeWindow_t {
    enum class ESystem { X11, Wayland };

    ESystem eSystem = ESystem::X11;
    void* pDisplay = nullptr; ///< The connection to the display server.
    uintptr_t unWindow = 0;   ///< The X11 window's id, or the address of the Wayland surface.
};

} // namespace os
