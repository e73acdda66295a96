#pragma once

// The messages between the web helper's browser process and the web processes of its pages.
// Each is a WebKit user message (WebKitUserMessage): a name, and a GVariant tuple whose members
// are the message's arguments in order. The browser sends with
// webkit_web_view_send_message_to_page; the web process sends with
// webkit_web_page_send_message_to_view.
//
// Every message is one entry below: its name and the GVariant type of its parameters. A receiver
// checks the type with g_variant_is_of_type before it reads the arguments, and ignores a message
// whose type differs.

#include <cstdint>
#include <string_view>

namespace webmessages {

/// A view's row in VRWebHelperState_t carries the view's page id as its browser id: the browser
/// takes webkit_web_view_get_page_id, the web process webkit_web_page_get_id, both cut to this.
inline int32_t BrowserIdFromPageId(uint64_t ulPageId) {
    return static_cast<int32_t>(ulPageId & 0x7fffffff);
}

struct MessageKind_t {
    std::string_view name;
    const char* pchParameterType; ///< A GVariant type string, a tuple of the arguments.
};

// Browser process to web process.

/// 0: width in pixels, 1: height in pixels of the view.
inline constexpr MessageKind_t k_BrowserSize{"browser_size", "(ii)"};
/// 0: the desktop window's event, numbered as SDL numbers its window events.
inline constexpr MessageKind_t k_WindowEvent{"window_event", "(i)"};
/// 0: whether the desktop window now has the focus.
inline constexpr MessageKind_t k_WindowFocusChanged{"window_focuschanged", "(b)"};
/// 0: severity (0 default .. 5 fatal), 1: text, 2: source URL, 3: line.
inline constexpr MessageKind_t k_LogConsoleMessage{"log_console_message", "(issi)"};
/// 0: URL, 1: HTTP status, 2: status text.
inline constexpr MessageKind_t k_ResourceLoadComplete{"resource_load_complete", "(sis)"};

// Web process to browser process.

/// 0: the name of the view to open as a desktop window; empty for none.
inline constexpr MessageKind_t k_OpenDesktopBrowser{"open_desktop_browser", "(s)"};
/// 0: true hides the view's desktop window; false saves its layout and shuts the view down.
inline constexpr MessageKind_t k_CloseWindow{"close_window", "(b)"};

/// SDL's window event numbers that "window_event" carries.
enum EWindowEvent {
    k_EWindowEvent_Shown = 1,
    k_EWindowEvent_Hidden = 2,
    k_EWindowEvent_Exposed = 3,
    k_EWindowEvent_Moved = 4,
    k_EWindowEvent_Resized = 5,
    k_EWindowEvent_SizeChanged = 6,
    k_EWindowEvent_Minimized = 7,
    k_EWindowEvent_Maximized = 8,
    k_EWindowEvent_Restored = 9,
    k_EWindowEvent_Enter = 10,
    k_EWindowEvent_Leave = 11,
    k_EWindowEvent_FocusGained = 12,
    k_EWindowEvent_FocusLost = 13,
    k_EWindowEvent_Close = 14,
};

} // namespace webmessages
