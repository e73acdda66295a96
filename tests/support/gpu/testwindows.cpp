/*
 * Makes and changes plain X11 windows over one xcb connection, and reads back what the window
 * manager has set on them. xcb buffers requests, so the public methods that change a window end
 * with a flush, while SetProperty leaves that to its caller. Queries wait for their reply, and a
 * missing one counts as "no" or as an empty list.
 */
#include "support/gpu/testwindows.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace support {
namespace {

// The caller owns an xcb reply and must release it with free. A null reply may be wrapped too; the
// deleter is then not called.
template <typename Reply>
auto Own(Reply* pReply) {
    return std::unique_ptr<Reply, decltype(&std::free)>(pReply, std::free);
}

} // namespace

CTestWindows::CTestWindows() : m_pX(xcb_connect(nullptr, nullptr)) {
    // xcb_connect does not return null on failure, so the connection itself has to be asked. It
    // takes the display from DISPLAY.
    if (xcb_connection_has_error(m_pX))
        throw std::runtime_error("No X display");
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_pX)).data->root;
}

CTestWindows::~CTestWindows() {
    // The server destroys the windows that are still there when their connection closes.
    xcb_disconnect(m_pX);
}

// Makes the atom if the server does not know it yet. Each call is a round trip to the server.
xcb_atom_t CTestWindows::Atom(std::string_view svName) const {
    const auto pReply = Own(xcb_intern_atom_reply(
        m_pX, xcb_intern_atom(m_pX, 0, static_cast<uint16_t>(svName.size()), svName.data()),
        nullptr));
    return pReply ? pReply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The length counts items of the given format, not bytes: one atom is format 32 and length 1, a
// title of five bytes is format 8 and length 5.
void CTestWindows::SetProperty(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                               uint8_t unFormat, uint32_t unLength, const void* pData) {
    xcb_change_property(m_pX, XCB_PROP_MODE_REPLACE, window, property, type, unFormat, unLength,
                        pData);
}

xcb_window_t CTestWindows::Create(const Options_t& options) {
    const xcb_window_t window = xcb_generate_id(m_pX);
    const auto* pScreen = xcb_setup_roots_iterator(xcb_get_setup(m_pX)).data;
    // The virtual desktop's visual is true colour, 8 bits a channel.
    xcb_create_window(m_pX, XCB_COPY_FROM_PARENT, window, m_root, 40, 40, options.unWidth,
                      options.unHeight, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, pScreen->root_visual,
                      XCB_CW_BACK_PIXEL, &options.unBackground);
    // The properties are set before the window is mapped, because a window manager reads them when
    // it takes the window on.
    if (!options.sNetTitle.empty()) {
        SetProperty(window, Atom("_NET_WM_NAME"), Atom("UTF8_STRING"), 8,
                    static_cast<uint32_t>(options.sNetTitle.size()), options.sNetTitle.data());
    }
    if (!options.sLatin1Title.empty()) {
        SetProperty(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                    static_cast<uint32_t>(options.sLatin1Title.size()),
                    options.sLatin1Title.data());
    }
    if (!options.sType.empty()) {
        const xcb_atom_t type = Atom(options.sType);
        SetProperty(window, Atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &type);
    }
    if (options.bDeclinesInput) {
        // WM_HINTS with only the input flag, and input false.
        const std::array<uint32_t, 9> hints = {1, 0};
        // The seven words after the first two stay zero, and no flag declares them as set.
        SetProperty(window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, hints.size(), hints.data());
    }
    // Zero cannot stand for "none" here, since it is the number of the first desktop.
    if (options.unDesktop != 0xFFFFFFFE) {
        SetProperty(window, Atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1, &options.unDesktop);
    }
    if (options.unProcessId != 0) {
        SetProperty(window, Atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &options.unProcessId);
    }
    xcb_map_window(m_pX, window);
    xcb_flush(m_pX);
    m_windows.push_back(window);
    return window;
}

void CTestWindows::SetTitle(xcb_window_t window, std::string_view svTitle) {
    SetProperty(window, Atom("_NET_WM_NAME"), Atom("UTF8_STRING"), 8,
                static_cast<uint32_t>(svTitle.size()), svTitle.data());
    xcb_flush(m_pX);
}

void CTestWindows::Move(xcb_window_t window, int32_t nX, int32_t nY) {
    // The values must follow the order of the mask's bits, x before y. A negative position keeps
    // its bits in the cast, and the server reads them as signed again.
    const std::array<uint32_t, 2> position = {static_cast<uint32_t>(nX), static_cast<uint32_t>(nY)};
    xcb_configure_window(m_pX, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, position.data());
    xcb_flush(m_pX);
}

void CTestWindows::Resize(xcb_window_t window, uint16_t unWidth, uint16_t unHeight) {
    const std::array<uint32_t, 2> size = {unWidth, unHeight};
    xcb_configure_window(m_pX, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         size.data());
    xcb_flush(m_pX);
}

void CTestWindows::Paint(xcb_window_t window, uint32_t unBackground) {
    // A new background pixel does not repaint by itself; the clear does. Its zero width and height
    // mean up to the window's right and lower edges.
    xcb_change_window_attributes(m_pX, window, XCB_CW_BACK_PIXEL, &unBackground);
    xcb_clear_area(m_pX, 0, window, 0, 0, 0, 0);
    xcb_flush(m_pX);
}

void CTestWindows::Destroy(xcb_window_t window) {
    xcb_destroy_window(m_pX, window);
    xcb_flush(m_pX);
    std::erase(m_windows, window);
}

bool CTestWindows::HasAtom(xcb_window_t window, std::string_view svProperty,
                           std::string_view svAtom) const {
    // The limit is in units of 32 bits, so at most the first 64 atoms are looked at.
    const auto pReply = Own(xcb_get_property_reply(
        m_pX, xcb_get_property(m_pX, 0, window, Atom(svProperty), XCB_ATOM_ATOM, 0, 64), nullptr));
    // A property that is not set still gets a reply, with format 0.
    if (!pReply || pReply->format != 32)
        return false;
    const auto* pAtoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(pReply.get()));
    // The value's length is in bytes: 12 bytes are 3 atoms.
    return std::count(pAtoms, pAtoms + xcb_get_property_value_length(pReply.get()) / 4,
                      Atom(svAtom)) > 0;
}

bool CTestWindows::HasState(xcb_window_t window, std::string_view svState) const {
    return HasAtom(window, "_NET_WM_STATE", svState);
}

bool CTestWindows::Allows(xcb_window_t window, std::string_view svAction) const {
    return HasAtom(window, "_NET_WM_ALLOWED_ACTIONS", svAction);
}

// Gives at most 1024 windows, and an empty list when no window manager has set the property on the
// root.
std::vector<xcb_window_t> CTestWindows::GetClientList() const {
    const auto pReply = Own(xcb_get_property_reply(
        m_pX, xcb_get_property(m_pX, 0, m_root, Atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 1024),
        nullptr));
    if (!pReply || pReply->format != 32)
        return {};
    const auto* pWindows = static_cast<const xcb_window_t*>(xcb_get_property_value(pReply.get()));
    return {pWindows, pWindows + xcb_get_property_value_length(pReply.get()) / 4};
}

} // namespace support
