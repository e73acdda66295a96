#include "support/gpu/desktopsession.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace support {
namespace {

template <typename Reply>
auto Own(Reply* pReply) {
    return std::unique_ptr<Reply, decltype(&std::free)>(pReply, std::free);
}

bool IsInstalled(const char* pchProgram) {
    return access((std::string("/usr/bin/") + pchProgram).c_str(), X_OK) == 0;
}

} // namespace

struct CDesktopSession::Connection_t {
    xcb_connection_t* pX = xcb_connect(nullptr, nullptr);

    ~Connection_t() { xcb_disconnect(pX); }

    xcb_window_t Root() const { return xcb_setup_roots_iterator(xcb_get_setup(pX)).data->root; }

    xcb_atom_t Atom(const char* pchName) const {
        const auto pReply = Own(xcb_intern_atom_reply(
            pX, xcb_intern_atom(pX, 0, static_cast<uint16_t>(strlen(pchName)), pchName), nullptr));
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
        return pReply && xcb_get_property_value_length(pReply.get()) == 4;
    }
};

bool CDesktopSession::IsAvailable() {
    return IsInstalled("openbox") && IsInstalled("xcompmgr") && IsInstalled("trayer");
}

CDesktopSession::CDesktopSession(CVirtualDesktop&) : m_pConnection(new Connection_t) {
    if (xcb_connection_has_error(m_pConnection->pX))
        throw std::runtime_error("No connection to the virtual desktop");
    m_windowManager.emplace(StartProgram({"openbox", "--sm-disable"}));
    if (!WaitFor([&] { return m_pConnection->HasWindowManager(); }))
        throw std::runtime_error("The window manager did not start");
    m_compositor.emplace(StartProgram({"xcompmgr"}));
    if (!WaitFor([&] { return m_pConnection->HasSelectionOwner("_NET_WM_CM_S0"); }))
        throw std::runtime_error("The compositing manager did not start");
    m_trayHost.emplace(StartProgram({"trayer", "--edge", "top", "--align", "right", "--widthtype",
                                     "request", "--height", "24", "--SetDockType", "true"}));
    if (!WaitFor([&] { return m_pConnection->HasSelectionOwner("_NET_SYSTEM_TRAY_S0"); }))
        throw std::runtime_error("The tray host did not start");
}

CDesktopSession::~CDesktopSession() = default;

void CDesktopSession::KillTrayHost() {
    m_trayHost->Kill();
    static_cast<void>(
        WaitFor([&] { return !m_pConnection->HasSelectionOwner("_NET_SYSTEM_TRAY_S0"); }));
}

} // namespace support
