#include "deskview/randrmonitors.h"

#include "deskview/xdisplay.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cmath>

namespace {

constexpr double k_flMillimetresPerInch = 25.4;

EOutputRotation RotationOf(uint16_t unRandrRotation) {
    switch (unRandrRotation & (RR_Rotate_0 | RR_Rotate_90 | RR_Rotate_180 | RR_Rotate_270)) {
    case RR_Rotate_90:
        return EOutputRotation::Rotate90;
    case RR_Rotate_180:
        return EOutputRotation::Rotate180;
    case RR_Rotate_270:
        return EOutputRotation::Rotate270;
    default:
        return EOutputRotation::Identity;
    }
}

// A monitor made of outputs turns as its first output's CRTC does; one made by hand has none.
EOutputRotation ReadRotation(Display* pDisplay, XRRScreenResources* pResources,
                             const XRRMonitorInfo& monitor) {
    if (!pResources || monitor.noutput < 1)
        return EOutputRotation::Identity;
    XRROutputInfo* pOutput = XRRGetOutputInfo(pDisplay, pResources, monitor.outputs[0]);
    if (!pOutput)
        return EOutputRotation::Identity;
    EOutputRotation eRotation = EOutputRotation::Identity;
    if (pOutput->crtc) {
        if (XRRCrtcInfo* pCrtc = XRRGetCrtcInfo(pDisplay, pResources, pOutput->crtc)) {
            eRotation = RotationOf(pCrtc->rotation);
            XRRFreeCrtcInfo(pCrtc);
        }
    }
    XRRFreeOutputInfo(pOutput);
    return eRotation;
}

} // namespace

uint32_t ComputeDpi(int32_t nPixels, uint32_t unMillimetres) {
    if (nPixels <= 0 || unMillimetres == 0)
        return CViewBase::k_unDefaultDpi;
    return static_cast<uint32_t>(std::lround(nPixels * k_flMillimetresPerInch / unMillimetres));
}

std::vector<CDesktopView::Monitor_t> ListMonitors(const CXDisplay& display) {
    Display* pDisplay = display.Get();
    int nCount = 0;
    XRRMonitorInfo* pMonitors = XRRGetMonitors(pDisplay, display.GetRoot(), True, &nCount);
    XRRScreenResources* pResources = XRRGetScreenResourcesCurrent(pDisplay, display.GetRoot());
    std::vector<CDesktopView::Monitor_t> monitors;
    for (int i = 0; i < nCount; ++i) {
        const XRRMonitorInfo& info = pMonitors[i];
        CDesktopView::Monitor_t& monitor = monitors.emplace_back();
        if (char* pchName = XGetAtomName(pDisplay, info.name)) {
            monitor.sName = pchName;
            XFree(pchName);
        }
        monitor.rect = {info.x, info.y, info.x + info.width, info.y + info.height};
        monitor.unWidthMillimetres = static_cast<uint32_t>(std::max(info.mwidth, 0));
        monitor.unHeightMillimetres = static_cast<uint32_t>(std::max(info.mheight, 0));
        monitor.eRotation = ReadRotation(pDisplay, pResources, info);
    }
    if (pResources)
        XRRFreeScreenResources(pResources);
    if (pMonitors)
        XRRFreeMonitors(pMonitors);
    return monitors;
}
