#pragma once

#include "os/nativewindow.h"

#include <functional>

/// What the graphics device needs of the headset's window, which must outlive it.
struct HeadsetWindow_t {
    os::NativeWindow_t native; ///< Only read when the headset is on the desktop.
    bool bDirectMode = false;  ///< See IsDirectModeDisplay.

    /// Has the window cover its display, or no longer. It is called on the thread that switches the
    /// output, which need not be the window's. May be empty.
    std::function<void(bool bFullscreen)> setFullscreen;
};
