// The window map: the top-level windows that the window manager lists, with the process behind
// each, which the foreground check consults.

#include "deskview/desktopmanagerthread.h"

#include "deskview/interactableoverlay.h"
#include "deskview/xdisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A window's 32-bit property list; Xlib hands format-32 items over as longs.
std::vector<unsigned long> ReadLongs(const CXDisplay& display, Window window, const char* pchName,
                                     Atom type) {
    Atom actualType = None;
    int nFormat = 0;
    unsigned long ulCount = 0;
    unsigned long ulAfter = 0;
    unsigned char* pData = nullptr;
    std::vector<unsigned long> values;
    if (XGetWindowProperty(display.Get(), window, display.Atom(pchName), 0, 1 << 16, False, type,
                           &actualType, &nFormat, &ulCount, &ulAfter, &pData) == Success &&
        pData) {
        if (actualType == type && nFormat == 32) {
            const auto* pValues = reinterpret_cast<const unsigned long*>(pData);
            values.assign(pValues, pValues + ulCount);
        }
        XFree(pData);
    }
    return values;
}

// Input reaches a process of this user's; another user's cannot be driven.
bool IsOwnProcess(uint32_t unProcessId) {
    struct stat info {};
    const std::string sPath = "/proc/" + std::to_string(unProcessId);
    return stat(sPath.c_str(), &info) == 0 && info.st_uid == getuid();
}

} // namespace

void CDesktopManagerThread::RegisterWindowViewHandlers() {}

void CDesktopManagerThread::UpdateWindowList() {
    std::unordered_map<WindowId_t, WindowRecord_t> windows;
    for (const unsigned long ulWindow :
         ReadLongs(*m_pDisplay, m_pDisplay->GetRoot(), "_NET_CLIENT_LIST", XA_WINDOW)) {
        WindowRecord_t record;
        record.window = ulWindow;
        const std::vector<unsigned long> pid =
            ReadLongs(*m_pDisplay, ulWindow, "_NET_WM_PID", XA_CARDINAL);
        record.unProcessId = pid.empty() ? 0 : static_cast<uint32_t>(pid.front());
        record.bProcessOpen = record.unProcessId && IsOwnProcess(record.unProcessId);
        windows.emplace(ulWindow, std::move(record));
    }
    m_windowMap = std::move(windows);
}

void CDesktopManagerThread::AppendInteractableWindowViews(std::vector<IInteractableOverlay*>&) {}

void CDesktopManagerThread::OnWindowViewClosed(IInteractableOverlay& view) {
    view.OnOverlayClosed();
}

void CDesktopManagerThread::ShutdownWindowViews() {}
