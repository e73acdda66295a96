#include "deskview/viewoverlay.h"

#include "deskview/xdisplay.h"

#include "tandril/overlay.h"
#include "tandril/tandril_api.h"

#include <X11/Xlib.h>

namespace viewoverlay {

bool PollNextEvent(vr::VROverlayHandle_t ulOverlay, vr::VREvent_t* pEvent, uint32_t unEventSize) {
    vr::IVROverlay* pOverlays = vr::VROverlay();
    return ulOverlay && pOverlays &&
           pOverlays->PollNextOverlayEvent(ulOverlay, pEvent, unEventSize);
}

bool IsVisible(vr::VROverlayHandle_t ulOverlay) {
    vr::IVROverlay* pOverlays = vr::VROverlay();
    return ulOverlay && pOverlays && pOverlays->IsOverlayVisible(ulOverlay);
}

bool ShowKeyboard(vr::VROverlayHandle_t ulOverlay) {
    vr::IVROverlay* pOverlays = vr::VROverlay();
    if (!ulOverlay || !pOverlays)
        return false;
    pOverlays->ShowKeyboardForOverlay(ulOverlay, static_cast<vr::EKeyboardInputMode>(0),
                                      static_cast<vr::EKeyboardLineMode>(0), 3, "Desktop Text",
                                      1024, "", 0);
    vr::HmdVector2_t vScale{};
    pOverlays->GetOverlayMouseScale(ulOverlay, &vScale);
    pOverlays->SetKeyboardPositionForOverlay(ulOverlay, {{0.0f, vScale.v[1]}, {vScale.v[0], 0.0f}});
    return true;
}

vr::EVROverlayError SetCursor(vr::VROverlayHandle_t ulOverlay, vr::VROverlayHandle_t ulCursor) {
    vr::IVROverlay* pOverlays = vr::VROverlay();
    if (!pOverlays)
        return vr::VROverlayError_RequestFailed;
    return pOverlays->SetOverlayCursor(ulOverlay, ulCursor);
}

std::optional<DesktopPoint_t> QueryPointer(const CXDisplay& display) {
    Window root = 0;
    Window child = 0;
    int nRootX = 0;
    int nRootY = 0;
    int nWindowX = 0;
    int nWindowY = 0;
    unsigned int unMask = 0;
    if (!XQueryPointer(display.Get(), display.GetRoot(), &root, &child, &nRootX, &nRootY, &nWindowX,
                       &nWindowY, &unMask))
        return std::nullopt;
    return DesktopPoint_t{nRootX, nRootY};
}

} // namespace viewoverlay
