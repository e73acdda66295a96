#include "support/x11/windowtitle.h"

#include <cstdlib>
#include <memory>

namespace support {

bool HasWindowTitle(xcb_connection_t* pX, xcb_window_t window, std::string_view svTitle) {
    // Longer titles are cut there, and so never match.
    constexpr uint32_t k_unLongestTitleInWords = 64;
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> pName(
        xcb_get_property_reply(pX,
                               xcb_get_property(pX, 0, window, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0,
                                                k_unLongestTitleInWords),
                               nullptr),
        &std::free);
    return pName && std::string_view(
                        static_cast<const char*>(xcb_get_property_value(pName.get())),
                        static_cast<size_t>(xcb_get_property_value_length(pName.get()))) == svTitle;
}

} // namespace support
