#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace support {

/// Top-level windows of the test's own, on a connection of their own, with the properties that a
/// program's toolkit would give them. Each is mapped once made; all go with this object.
class CTestWindows {
public:
    CTestWindows();
    ~CTestWindows();

    struct Options_t {
        std::string sNetTitle;    ///< `_NET_WM_NAME`, UTF-8; none when empty.
        std::string sLatin1Title; ///< `WM_NAME`; none when empty.
        std::string sType;        ///< A `_NET_WM_WINDOW_TYPE` atom's name; none when empty.
        bool bDeclinesInput = false;
        uint32_t unDesktop = 0xFFFFFFFE;  ///< `_NET_WM_DESKTOP`; this default sets none.
        uint32_t unProcessId = 0;         ///< `_NET_WM_PID`; 0 sets none.
        uint32_t unBackground = 0xFFFFFF; ///< 0xRRGGBB.
        uint16_t unWidth = 320;
        uint16_t unHeight = 200;
    };
    xcb_window_t Create(const Options_t& options);

    void SetTitle(xcb_window_t window, std::string_view svTitle);
    void Move(xcb_window_t window, int32_t nX, int32_t nY);
    void Resize(xcb_window_t window, uint16_t unWidth, uint16_t unHeight);
    /// Paints the whole window in the colour, 0xRRGGBB.
    void Paint(xcb_window_t window, uint32_t unBackground);
    void Destroy(xcb_window_t window);

    /// Whether the window manager gave the window this `_NET_WM_STATE` ("_NET_WM_STATE_ABOVE").
    bool HasState(xcb_window_t window, std::string_view svState) const;

    /// Whether the window manager lets the window's frame do this ("_NET_WM_ACTION_RESIZE").
    bool Allows(xcb_window_t window, std::string_view svAction) const;

    /// The window manager's `_NET_CLIENT_LIST`.
    std::vector<xcb_window_t> GetClientList() const;

    xcb_connection_t* Connection() const { return m_pX; }
    xcb_atom_t Atom(std::string_view svName) const;

private:
    bool HasAtom(xcb_window_t window, std::string_view svProperty, std::string_view svAtom) const;
    void SetProperty(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, uint8_t unFormat,
                     uint32_t unLength, const void* pData);

    xcb_connection_t* m_pX;
    xcb_window_t m_root;
    std::vector<xcb_window_t> m_windows;
};

} // namespace support
