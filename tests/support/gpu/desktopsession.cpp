/*
 * Starts the programs of a desktop one after another and waits for each to show over X that it is
 * ready. Connection_t asks the X server for the properties and selections that tell this, and the
 * constructor polls it with WaitFor, throwing when a sign does not come in time. The window
 * manager comes first and must manage a probe window before the compositor and the tray host are
 * started.
 */
#include "support/gpu/desktopsession.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace support {
namespace {

// Replies from xcb are allocated with malloc and belong to the caller, so they are released with
// free. A null reply, which stands for a failed request, is held without harm.
template <typename Reply>
auto Own(Reply* pReply) {
    return std::unique_ptr<Reply, decltype(&std::free)>(pReply, std::free);
}

} // namespace

struct CDesktopSession::Connection_t {
    // The null display name makes xcb use DISPLAY. The pointer is never null, even on failure, so
    // the constructor of the session asks for the connection's error instead.
    xcb_connection_t* pX = xcb_connect(nullptr, nullptr);

    ~Connection_t() { xcb_disconnect(pX); }

    xcb_window_t Root() const { return xcb_setup_roots_iterator(xcb_get_setup(pX)).data->root; }

    xcb_atom_t Atom(const char* pchName) const {
        const auto pReply = Own(xcb_intern_atom_reply(
            pX, xcb_intern_atom(pX, 0, static_cast<uint16_t>(strlen(pchName)), pchName), nullptr));
        // XCB_ATOM_NONE when the request fails. The 0 above asks for the atom to be made if it
        // does not exist yet.
        return pReply ? pReply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }

    bool HasSelectionOwner(const char* pchSelection) const {
        const auto pReply = Own(xcb_get_selection_owner_reply(
            pX, xcb_get_selection_owner(pX, Atom(pchSelection)), nullptr));
        return pReply && pReply->owner != XCB_WINDOW_NONE;
    }

    bool HasWindowManager() const {
        const auto pReply = Own(
            xcb_get_property_reply(pX,
                                   xcb_get_property(pX, 0, Root(), Atom("_NET_SUPPORTING_WM_CHECK"),
                                                    XCB_ATOM_WINDOW, 0, 1),
                                   nullptr));
        // The property holds one window id of 32 bits, so 4 bytes mean that it is set; a missing
        // property has length 0.
        return pReply && xcb_get_property_value_length(pReply.get()) == 4;
    }

    bool IsListedByWindowManager(xcb_window_t window) const {
        const auto pReply = Own(xcb_get_property_reply(
            pX, xcb_get_property(pX, 0, Root(), Atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 4096),
            nullptr));
        // A missing property has format 0, so this also covers a window manager that has not
        // published its list.
        if (!pReply || pReply->format != 32)
            return false;
        const auto* pWindows =
            static_cast<const xcb_window_t*>(xcb_get_property_value(pReply.get()));
        // The length is in bytes: 12 bytes are 3 windows. The request above reads at most 4096 of
        // them.
        const int nWindows = xcb_get_property_value_length(pReply.get()) / 4;
        return std::find(pWindows, pWindows + nWindows, window) != pWindows + nWindows;
    }

    /// A window manager announces itself before it takes the windows that are mapped, and one
    /// that is mapped while it starts up may be left alone for good. A probe window that it lists
    /// shows that it takes windows from now on; one that it leaves is mapped afresh.
    bool WindowManagerManagesAProbe() const {
        const os::CDeadline deadline(k_patience);
        while (!deadline.HasPassed()) {
            const xcb_window_t probe = xcb_generate_id(pX);
            const xcb_screen_t* pScreen = xcb_setup_roots_iterator(xcb_get_setup(pX)).data;
            xcb_create_window(pX, XCB_COPY_FROM_PARENT, probe, pScreen->root, 0, 0, 16, 16, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, pScreen->root_visual, 0, nullptr);
            xcb_map_window(pX, probe);
            // Requests wait in a buffer of xcb; this sends them to the server now.
            xcb_flush(pX);
            // Each probe gets one second, and the loop makes new ones until the overall deadline.
            const bool bManaged =
                WaitFor([&] { return IsListedByWindowManager(probe); }, os::CDeadline(1s));
            xcb_destroy_window(pX, probe);
            xcb_flush(pX);
            // Waits until the probe has left the list as well, so that a test does not find it
            // among its own windows. This wait uses what remains of the overall deadline.
            if (bManaged)
                return WaitFor([&] { return !IsListedByWindowManager(probe); }, deadline);
        }
        return false;
    }
};

std::optional<std::string> CDesktopSession::FindMissingProgram(EPrograms ePrograms) {
    if (ePrograms == EPrograms::WindowManagerOnly)
        return support::FindMissingProgram({"openbox"});
    return support::FindMissingProgram({"openbox", "xcompmgr", "trayer"});
}

// The desktop argument is not read, since the connection follows DISPLAY. If a later step throws,
// the members made so far are destroyed, the started programs among them.
CDesktopSession::CDesktopSession(CVirtualDesktop&, EPrograms ePrograms)
    : m_pConnection(new Connection_t) {
    if (xcb_connection_has_error(m_pConnection->pX))
        throw std::runtime_error("No connection to the virtual desktop");
    m_windowManager.emplace(StartProgram({"openbox", "--sm-disable"}));
    if (!WaitFor([&] { return m_pConnection->HasWindowManager(); }))
        throw std::runtime_error("The window manager did not start");
    if (!m_pConnection->WindowManagerManagesAProbe())
        throw std::runtime_error("The window manager manages no window");
    if (ePrograms == EPrograms::WindowManagerOnly)
        return;
    m_compositor.emplace(StartProgram({"xcompmgr"}));
    // The compositor owns this selection while it runs; the S0 at its end names screen 0, as it
    // does for the tray below.
    if (!WaitFor([&] { return m_pConnection->HasSelectionOwner("_NET_WM_CM_S0"); }))
        throw std::runtime_error("The compositing manager did not start");
    m_trayHost.emplace(StartProgram({"trayer", "--edge", "top", "--align", "right", "--widthtype",
                                     "request", "--height", "24", "--SetDockType", "true"}));
    if (!WaitFor([&] { return m_pConnection->HasSelectionOwner("_NET_SYSTEM_TRAY_S0"); }))
        throw std::runtime_error("The tray host did not start");
}

CDesktopSession::~CDesktopSession() = default;

void CDesktopSession::KillTrayHost() {
    // There is no tray host in a session with only the window manager.
    if (!m_trayHost)
        return;
    m_trayHost->Kill();
    // The server clears the owner once it sees the connection of the killed program close, which
    // may be a little after the kill.
    static_cast<void>(
        WaitFor([&] { return !m_pConnection->HasSelectionOwner("_NET_SYSTEM_TRAY_S0"); }));
}

} // namespace support
