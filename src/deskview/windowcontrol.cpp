#include "deskview/windowcontrol.h"

#include "deskview/xdisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <vector>

namespace windowcontrol {
namespace {

// The EWMH numbers of a request.
constexpr long k_nStateRemove = 0;
constexpr long k_nStateAdd = 1;
constexpr long k_nSourcePager = 2;
constexpr unsigned long k_ulWmStateIconic = 3;
// The Motif hints: flags, functions, decorations, input mode, status.
constexpr size_t k_nFrameHintWords = 5;
constexpr unsigned long k_ulHintFunctions = 1;
constexpr unsigned long k_ulFunctionAll = 1;
constexpr unsigned long k_ulFunctionResize = 2;
constexpr unsigned long k_ulEveryFunction = 0x3E; ///< Resize, move, minimise, maximise, close.

void SendToRoot(const CXDisplay& display, WindowId_t window, const char* pchMessage,
                std::initializer_list<long> data) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = display.Atom(pchMessage);
    event.xclient.format = 32;
    long* pData = event.xclient.data.l;
    for (const long nValue : data)
        *pData++ = nValue;
    XSendEvent(display.Get(), display.GetRoot(), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display.Get());
}

// Format-32 items arrive as longs.
std::vector<unsigned long> ReadLongs(const CXDisplay& display, WindowId_t window,
                                     const char* pchProperty, Atom type) {
    Atom actualType = None;
    int nFormat = 0;
    unsigned long ulCount = 0;
    unsigned long ulAfter = 0;
    unsigned char* pData = nullptr;
    std::vector<unsigned long> values;
    if (XGetWindowProperty(display.Get(), window, display.Atom(pchProperty), 0, 1024, False, type,
                           &actualType, &nFormat, &ulCount, &ulAfter, &pData) == Success &&
        pData) {
        if (nFormat == 32) {
            const auto* pValues = reinterpret_cast<const unsigned long*>(pData);
            values.assign(pValues, pValues + ulCount);
        }
        XFree(pData);
    }
    return values;
}

bool HasState(const CXDisplay& display, WindowId_t window, const char* pchState) {
    const unsigned long ulState = display.Atom(pchState);
    for (const unsigned long ulValue : ReadLongs(display, window, "_NET_WM_STATE", XA_ATOM)) {
        if (ulValue == ulState)
            return true;
    }
    return false;
}

} // namespace

void Activate(const CXDisplay& display, WindowId_t window) {
    SendToRoot(display, window, "_NET_ACTIVE_WINDOW", {k_nSourcePager, CurrentTime, 0});
}

void GiveKeyboardFocus(const CXDisplay& display, WindowId_t window) {
    Display* pDisplay = display.Get();
    Window focus = None;
    int nRevert = 0;
    XGetInputFocus(pDisplay, &focus, &nRevert);
    for (Window inside = focus; inside != None && inside != PointerRoot;) {
        if (inside == window)
            return;
        Window root = None, parent = None;
        Window* pChildren = nullptr;
        unsigned int unChildren = 0;
        if (!XQueryTree(pDisplay, inside, &root, &parent, &pChildren, &unChildren))
            break;
        if (pChildren)
            XFree(pChildren);
        inside = inside == root ? None : parent;
    }
    Activate(display, window);
    // The window manager takes its time over the request; the keys that follow must not. A
    // minimised window takes the focus only once the window manager has shown it again.
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(pDisplay, window, &attributes) && attributes.map_state == IsViewable)
        XSetInputFocus(pDisplay, window, RevertToParent, CurrentTime);
    XSync(pDisplay, False);
}

void SetAbove(const CXDisplay& display, WindowId_t window, bool bAbove) {
    SendToRoot(display, window, "_NET_WM_STATE",
               {bAbove ? k_nStateAdd : k_nStateRemove,
                static_cast<long>(display.Atom("_NET_WM_STATE_ABOVE")), 0, k_nSourcePager});
}

bool IsAbove(const CXDisplay& display, WindowId_t window) {
    return HasState(display, window, "_NET_WM_STATE_ABOVE");
}

FrameHints_t GetFrameHints(const CXDisplay& display, WindowId_t window) {
    const Atom hints = display.Atom("_MOTIF_WM_HINTS");
    return ReadLongs(display, window, "_MOTIF_WM_HINTS", hints);
}

void SetNotResizable(const CXDisplay& display, WindowId_t window, const FrameHints_t& own) {
    FrameHints_t hints = own;
    hints.resize(k_nFrameHintWords, 0);
    // Spelled out, since window managers differ on "all but these".
    unsigned long ulFunctions = k_ulEveryFunction;
    if (hints[0] & k_ulHintFunctions) {
        ulFunctions = (hints[1] & k_ulFunctionAll) ? k_ulEveryFunction & ~hints[1]
                                                   : hints[1] & k_ulEveryFunction;
    }
    hints[1] = ulFunctions & ~k_ulFunctionResize;
    hints[0] |= k_ulHintFunctions;
    const Atom atom = display.Atom("_MOTIF_WM_HINTS");
    XChangeProperty(display.Get(), window, atom, atom, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(hints.data()),
                    static_cast<int>(hints.size()));
    XFlush(display.Get());
}

void RestoreFrameHints(const CXDisplay& display, WindowId_t window, const FrameHints_t& own) {
    const Atom atom = display.Atom("_MOTIF_WM_HINTS");
    if (own.empty())
        XDeleteProperty(display.Get(), window, atom);
    else
        XChangeProperty(display.Get(), window, atom, atom, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(own.data()),
                        static_cast<int>(own.size()));
    XFlush(display.Get());
}

bool IsMinimised(const CXDisplay& display, WindowId_t window) {
    const std::vector<unsigned long> wmState =
        ReadLongs(display, window, "WM_STATE", display.Atom("WM_STATE"));
    return (!wmState.empty() && wmState.front() == k_ulWmStateIconic) ||
           HasState(display, window, "_NET_WM_STATE_HIDDEN");
}

std::optional<DesktopRect_t> GetRect(const CXDisplay& display, WindowId_t window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display.Get(), window, &attributes))
        return std::nullopt;
    int nX = 0;
    int nY = 0;
    Window child = 0;
    if (!XTranslateCoordinates(display.Get(), window, display.GetRoot(), 0, 0, &nX, &nY, &child))
        return std::nullopt;
    return DesktopRect_t{nX, nY, nX + attributes.width, nY + attributes.height};
}

void ToggleShowingDesktop(const CXDisplay& display) {
    const std::vector<unsigned long> showing =
        ReadLongs(display, display.GetRoot(), "_NET_SHOWING_DESKTOP", XA_CARDINAL);
    const bool bShowing = !showing.empty() && showing.front() != 0;
    SendToRoot(display, display.GetRoot(), "_NET_SHOWING_DESKTOP", {bShowing ? 0 : 1});
}

} // namespace windowcontrol
