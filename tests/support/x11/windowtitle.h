#pragma once

#include <xcb/xcb.h>

#include <string_view>

namespace support {

/// Whether the window's title (its WM_NAME) is this text; false for a window without one, or
/// one that has gone.
bool HasWindowTitle(xcb_connection_t* pX, xcb_window_t window, std::string_view svTitle);

} // namespace support
