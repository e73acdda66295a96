#include "deskview/xdisplay.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>

#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace {

// Xlib asks for this once per process before any connection is used on two threads; each thread
// has its own connection here, but the host's toolkit may share one.
void InitXlibThreads() {
    static std::once_flag s_once;
    std::call_once(s_once, [] { XInitThreads(); });
}

// An X error on one of the library's connections (a window that went away while it was read) is
// seen by the caller through the empty result; it must never end the host. The last one is kept
// for the caller's log. Errors on the host's own connections go to the handler that was there
// before.
std::mutex g_displaysMutex;
std::map<Display*, std::optional<XErrorEvent>> g_ownDisplays;
XErrorHandler g_pPreviousHandler = nullptr;
XIOErrorHandler g_pPreviousIOHandler = nullptr;

int HandleXError(Display* pDisplay, XErrorEvent* pEvent) {
    {
        std::scoped_lock lock(g_displaysMutex);
        if (const auto own = g_ownDisplays.find(pDisplay); own != g_ownDisplays.end()) {
            own->second = *pEvent;
            return 0;
        }
        if (!g_pPreviousHandler)
            return 0;
    }
    return g_pPreviousHandler(pDisplay, pEvent);
}

// Xlib's own handler of a broken connection ends the process; on ours the connection's exit
// handler marks it lost instead.
int HandleXIOError(Display* pDisplay) {
    XIOErrorHandler pPrevious = nullptr;
    {
        std::scoped_lock lock(g_displaysMutex);
        if (g_ownDisplays.contains(pDisplay))
            return 0;
        pPrevious = g_pPreviousIOHandler;
    }
    return pPrevious ? pPrevious(pDisplay) : 0;
}

// The handlers are ours only while one of our connections is open, so that the host keeps a working
// handler once the library that holds it is unloaded.
void AddOwnDisplay(Display* pDisplay) {
    std::scoped_lock lock(g_displaysMutex);
    if (g_ownDisplays.empty()) {
        g_pPreviousHandler = XSetErrorHandler(HandleXError);
        g_pPreviousIOHandler = XSetIOErrorHandler(HandleXIOError);
    }
    g_ownDisplays.emplace(pDisplay, std::nullopt);
}

void RemoveOwnDisplay(Display* pDisplay) {
    std::scoped_lock lock(g_displaysMutex);
    if (g_ownDisplays.erase(pDisplay) == 0 || !g_ownDisplays.empty())
        return;
    // A handler that the host set after ours stays.
    if (XErrorHandler pCurrent = XSetErrorHandler(g_pPreviousHandler); pCurrent != HandleXError)
        XSetErrorHandler(pCurrent);
    if (XIOErrorHandler pCurrent = XSetIOErrorHandler(g_pPreviousIOHandler);
        pCurrent != HandleXIOError)
        XSetIOErrorHandler(pCurrent);
    g_pPreviousHandler = nullptr;
    g_pPreviousIOHandler = nullptr;
}

std::string FindMissingExtension(Display* pDisplay, CXDisplay::Extensions_t& extensions) {
    int nError = 0;
    int nMajor = 0;
    int nMinor = 0;
    if (!XRRQueryExtension(pDisplay, &extensions.nRandrEventBase, &nError) ||
        !XRRQueryVersion(pDisplay, &nMajor, &nMinor) || nMajor * 100 + nMinor < 105)
        return "RandR 1.5";
    if (!XShmQueryExtension(pDisplay))
        return "MIT-SHM";
    if (!XDamageQueryExtension(pDisplay, &extensions.nDamageEventBase, &nError))
        return "DAMAGE";
    if (!XFixesQueryExtension(pDisplay, &extensions.nFixesEventBase, &nError))
        return "XFIXES";
    int nEvent = 0;
    if (!XTestQueryExtension(pDisplay, &nEvent, &nError, &nMajor, &nMinor))
        return "XTEST";
    if (!XQueryExtension(pDisplay, "XInputExtension", &extensions.nXInputOpcode, &nEvent, &nError))
        return "XInputExtension";
    nMajor = 2;
    nMinor = 2;
    if (XIQueryVersion(pDisplay, &nMajor, &nMinor) != Success)
        return "XInputExtension 2.2";
    if (XCompositeQueryExtension(pDisplay, &nEvent, &nError)) {
        nMajor = 0;
        nMinor = 4;
        XCompositeQueryVersion(pDisplay, &nMajor, &nMinor);
        extensions.bComposite02 = nMajor > 0 || nMinor >= 2;
    }
    return {};
}

} // namespace

std::unique_ptr<CXDisplay> CXDisplay::Open(std::string* psError) {
    InitXlibThreads();
    Display* pDisplay = XOpenDisplay(nullptr);
    if (!pDisplay) {
        if (psError)
            *psError = "no X display could be opened";
        return nullptr;
    }
    AddOwnDisplay(pDisplay);
    Extensions_t extensions;
    if (const std::string sMissing = FindMissingExtension(pDisplay, extensions);
        !sMissing.empty()) {
        if (psError)
            *psError = "the X server lacks " + sMissing;
        RemoveOwnDisplay(pDisplay);
        XCloseDisplay(pDisplay);
        return nullptr;
    }
    return std::unique_ptr<CXDisplay>(new CXDisplay(pDisplay, extensions));
}

CXDisplay::CXDisplay(Display* pDisplay, const Extensions_t& extensions)
    : m_pDisplay(pDisplay), m_ulRoot(DefaultRootWindow(pDisplay)), m_extensions(extensions) {
    // Xlib would end the whole host, from whichever thread met the broken connection, while its
    // other threads still run.
    XSetIOErrorExitHandler(pDisplay, &CXDisplay::OnLost, this);
}

void CXDisplay::OnLost(Display* pDisplay, void* pThis) {
    auto* pSelf = static_cast<CXDisplay*>(pThis);
    if (!pSelf->m_bLost.exchange(true))
        LogWithLevel(LogLevel_Warning, "The connection to the X server was lost.\n");
    // Before it calls this handler Xlib locks the connection for the thread that met the break,
    // as XLockDisplay does, so that no other thread touches it while the process ends. The
    // process goes on here, and the connection is closed from whichever thread owns it then,
    // often another: the lock is given back, or that close would wait for it forever.
    XUnlockDisplay(pDisplay);
}

CXDisplay::~CXDisplay() {
    RemoveOwnDisplay(m_pDisplay);
    // A lost connection is closed as any other and frees all that Xlib holds for it: Xlib marked
    // it broken before it called the exit handler, and drops the requests that the close makes
    // instead of waiting for their replies.
    XCloseDisplay(m_pDisplay);
}

unsigned long CXDisplay::Atom(const char* pchName) const {
    return XInternAtom(m_pDisplay, pchName, False);
}

std::string CXDisplay::TakeLastErrorText() const {
    std::optional<XErrorEvent> error;
    {
        std::scoped_lock lock(g_displaysMutex);
        if (const auto own = g_ownDisplays.find(m_pDisplay); own != g_ownDisplays.end())
            error = std::exchange(own->second, std::nullopt);
    }
    if (!error)
        return {};
    char rchText[256] = {};
    XGetErrorText(m_pDisplay, error->error_code, rchText, sizeof(rchText));
    return std::string(rchText) + " in request " + std::to_string(error->request_code) + "." +
           std::to_string(error->minor_code);
}

void CXDisplay::LogFailure(ELogLevel eLevel, const char* pchMessage) const {
    LogWithLevel(eLevel, "%s\n", pchMessage);
    if (const std::string sError = TakeLastErrorText(); !sError.empty())
        LogInfo("%s\n", sError.c_str());
}
