#include "menushell/app/xdesktopevents.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>

#include <array>
#include <utility>

namespace {

constexpr int k_nLeastCompositeMinor = 2;
constexpr std::array<int, 2> k_leastInputVersion = {2, 2};

/// The motion along one axis of a raw event; zero when the event has none.
int32_t RawAxis(const XIRawEvent& event, int nAxis) {
    const double* pValue = event.raw_values;
    for (int nValuator = 0; nValuator < event.valuators.mask_len * 8; ++nValuator) {
        if (!XIMaskIsSet(event.valuators.mask, nValuator))
            continue;
        if (nValuator == nAxis)
            return static_cast<int32_t>(*pValue);
        ++pValue;
    }
    return 0;
}

} // namespace

std::unique_ptr<CXDesktopEvents> CXDesktopEvents::Open() {
    Display* pDisplay = XOpenDisplay(nullptr);
    return pDisplay ? std::unique_ptr<CXDesktopEvents>(new CXDesktopEvents(pDisplay)) : nullptr;
}

CXDesktopEvents::CXDesktopEvents(Display* pDisplay)
    : m_pDisplay(pDisplay), m_bMonitorCapture(QueryMonitorCapture()),
      m_bWindowCapture(QueryWindowCapture()) {
    // Xlib would end the process when the display goes away. The first handler is the process's;
    // the exit handler, which ends a process unless replaced, is this connection's alone.
    XSetIOErrorHandler([](Display*) { return 0; });
    XSetIOErrorExitHandler(m_pDisplay, &CXDesktopEvents::OnConnectionLost, this);
}

void CXDesktopEvents::OnConnectionLost(Display*, void* pThis) {
    static_cast<CXDesktopEvents*>(pThis)->m_bLost = true;
}

CXDesktopEvents::~CXDesktopEvents() {
    XCloseDisplay(m_pDisplay);
}

int CXDesktopEvents::Descriptor() const {
    return ConnectionNumber(m_pDisplay);
}

bool CXDesktopEvents::QueryMonitorCapture() const {
    int nEventBase = 0;
    int nErrorBase = 0;
    int nMajor = 0;
    int nMinor = 0;
    return XRRQueryExtension(m_pDisplay, &nEventBase, &nErrorBase) &&
           XShmQueryExtension(m_pDisplay) &&
           XDamageQueryExtension(m_pDisplay, &nEventBase, &nErrorBase) &&
           XFixesQueryExtension(m_pDisplay, &nEventBase, &nErrorBase) &&
           XTestQueryExtension(m_pDisplay, &nEventBase, &nErrorBase, &nMajor, &nMinor);
}

bool CXDesktopEvents::QueryWindowCapture() const {
    int nEventBase = 0;
    int nErrorBase = 0;
    int nMajor = 0;
    int nMinor = k_nLeastCompositeMinor;
    return XCompositeQueryExtension(m_pDisplay, &nEventBase, &nErrorBase) &&
           XCompositeQueryVersion(m_pDisplay, &nMajor, &nMinor) &&
           (nMajor > 0 || nMinor >= k_nLeastCompositeMinor);
}

bool CXDesktopEvents::WatchMonitors() {
    int nErrorBase = 0;
    if (!XRRQueryExtension(m_pDisplay, &m_nRandrEventBase, &nErrorBase))
        return false;
    XRRSelectInput(m_pDisplay, DefaultRootWindow(m_pDisplay),
                   RRScreenChangeNotifyMask | RROutputChangeNotifyMask | RRCrtcChangeNotifyMask);
    // A monitor that a client sets or deletes is told only as the root window's configure event.
    XSelectInput(m_pDisplay, DefaultRootWindow(m_pDisplay), StructureNotifyMask);
    m_nMonitors = CountMonitors();
    XFlush(m_pDisplay);
    return true;
}

bool CXDesktopEvents::WatchRawPointer() {
    int nEvent = 0;
    int nError = 0;
    int nMajor = k_leastInputVersion[0];
    int nMinor = k_leastInputVersion[1];
    if (!XQueryExtension(m_pDisplay, "XInputExtension", &m_nInputOpcode, &nEvent, &nError) ||
        XIQueryVersion(m_pDisplay, &nMajor, &nMinor) != Success)
        return false;

    std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> rawMask{};
    XISetMask(rawMask.data(), XI_RawMotion);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(rawMask.size()), rawMask.data()};
    if (XISelectEvents(m_pDisplay, DefaultRootWindow(m_pDisplay), &mask, 1) != Success)
        return false;
    XFlush(m_pDisplay);
    return true;
}

int CXDesktopEvents::CountMonitors() const {
    int nMonitors = 0;
    if (XRRMonitorInfo* pMonitors =
            XRRGetMonitors(m_pDisplay, DefaultRootWindow(m_pDisplay), True, &nMonitors))
        XRRFreeMonitors(pMonitors);
    return nMonitors;
}

void CXDesktopEvents::HandleGenericEvent(void* pEvent, ISink& sink) {
    XGenericEventCookie& cookie = static_cast<XEvent*>(pEvent)->xcookie;
    if (cookie.extension != m_nInputOpcode || !XGetEventData(m_pDisplay, &cookie))
        return;
    if (cookie.evtype == XI_RawMotion) {
        const auto& raw = *static_cast<const XIRawEvent*>(cookie.data);
        sink.OnRawPointerMotion(RawAxis(raw, 0), RawAxis(raw, 1), 0);
    }
    XFreeEventData(m_pDisplay, &cookie);
}

bool CXDesktopEvents::Pump(ISink& sink) {
    while (!m_bLost && XPending(m_pDisplay) > 0) {
        XEvent event;
        XNextEvent(m_pDisplay, &event);
        if (event.type == GenericEvent)
            HandleGenericEvent(&event, sink);
        else if (event.type == ConfigureNotify &&
                 event.xconfigure.window == DefaultRootWindow(m_pDisplay))
            m_bMonitorsChanged = true;
        else if (m_nRandrEventBase >= 0 &&
                 (event.type == m_nRandrEventBase + RRScreenChangeNotify ||
                  event.type == m_nRandrEventBase + RRNotify)) {
            XRRUpdateConfiguration(&event);
            m_bMonitorsChanged = true;
        }
    }
    if (m_bLost)
        return false;
    if (!std::exchange(m_bMonitorsChanged, false))
        return true;
    const int nMonitors = CountMonitors();
    const int nBefore = std::exchange(m_nMonitors, nMonitors);
    sink.OnMonitorChange(nMonitors > nBefore   ? EMonitorChange::Arrival
                         : nMonitors < nBefore ? EMonitorChange::Removal
                                               : EMonitorChange::Changed);
    return true;
}
