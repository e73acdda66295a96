/*
 * Keeps a map from device index to status overlay in step with the connected devices. `OnRefresh`
 * does all the work: it compares what exists with what is wanted for each index, then drops, makes
 * or updates. The timer and relevant property changes both lead to it, so a step that fails is
 * simply tried again on a later pass. When the runtime quits the map is emptied but the timer runs
 * on, and later refreshes fill it again once the interfaces are back.
 */
#include "statuspanel/overlay/controllerstatusoverlays.h"

#include "statuspanel/overlay/controllerstatusoverlay.h"
#include "statuspanel/runtime/vrcontroller.h"
#include "tandril/tandril_api.h"

#include <QTimer>

using namespace vr;

namespace {

bool HasStatusDisplay(IVRSystem& system, TrackedDeviceIndex_t unDevice) {
    if (system.GetTrackedDeviceClass(unDevice) != TrackedDeviceClass_Controller ||
        !system.IsTrackedDeviceConnected(unDevice))
        return false;
    ETrackedPropertyError eError = TrackedProp_Success;
    // Only the error matters here; the matrix is thrown away and read again by the overlay when it
    // places itself.
    system.GetMatrix34TrackedDeviceProperty(unDevice, Prop_StatusDisplayTransform_Matrix34,
                                            &eError);
    return eError == TrackedProp_Success;
}

/// After a reconnection the compositor no longer knows the overlays of the old connection.
bool IsStillMade(IVROverlay& overlay, const CQVRControllerStatusOverlay& display) {
    char rchKey[k_unMaxOverlayKeyLength] = {};
    EVROverlayError eError = VROverlayError_None;
    // The key itself is not used: the query serves as a probe, failing for a handle that the
    // compositor does not know.
    overlay.GetOverlayKey(display.GetOverlayHandle(), rchKey, sizeof(rchKey), &eError);
    return eError == VROverlayError_None;
}

// These are the properties that `CQVRControllerStatusOverlay::OnUpdateContents` reads. One that is
// added there belongs here too, or its changes show only at the next timer tick.
bool IsShownOnStatusDisplay(ETrackedDeviceProperty eProperty) {
    switch (eProperty) {
    case Prop_DeviceIsWireless_Bool:
    case Prop_DeviceBatteryPercentage_Float:
    case Prop_StatusDisplayTransform_Matrix34:
        return true;
    default:
        return false;
    }
}

} // namespace

CQVRControllerStatusOverlays::CQVRControllerStatusOverlays() : m_pRefreshTimer(new QTimer(this)) {
    connect(m_pRefreshTimer, &QTimer::timeout, this, &CQVRControllerStatusOverlays::OnRefresh);
    // The first timed refresh comes one interval after construction; nothing is made here.
    m_pRefreshTimer->start(k_nRefreshIntervalMs);
}

// Defined here, where `CQVRControllerStatusOverlay` is a complete type, as the map's unique
// pointers need that to delete their objects.
CQVRControllerStatusOverlays::~CQVRControllerStatusOverlays() = default;

const CQVRControllerStatusOverlay*
CQVRControllerStatusOverlays::Find(TrackedDeviceIndex_t unDevice) const {
    const auto found = m_overlays.find(unDevice);
    return found == m_overlays.end() ? nullptr : found->second.get();
}

void CQVRControllerStatusOverlays::OnRefresh() {
    IVRSystem* pSystem = VRSystem();
    IVROverlay* pOverlays = VROverlay();
    // Without the shared OpenGL context no overlay can be drawn, and without the overlay
    // interface none can be made.
    if (!pSystem || !pOverlays || !CQVRController::Instance()->GetOpenGLContext()) {
        m_overlays.clear();
        return;
    }
    for (TrackedDeviceIndex_t unDevice = 0; unDevice < k_unMaxTrackedDeviceCount; ++unDevice) {
        auto found = m_overlays.find(unDevice);
        const bool bMade = found != m_overlays.end() && IsStillMade(*pOverlays, *found->second);
        const bool bWanted = HasStatusDisplay(*pSystem, unDevice);
        // After a reconnection device 3 is wanted but no longer made: its old overlay goes here
        // and a new one with the same key is made below, in the same pass. `erase` returns the
        // following entry, which may be another device's, but `found` is not read again before it
        // is overwritten or the loop moves on.
        if (found != m_overlays.end() && (!bMade || !bWanted))
            found = m_overlays.erase(found);
        if (!bWanted)
            continue;
        if (!bMade) {
            auto pNew = std::make_unique<CQVRControllerStatusOverlay>(unDevice);
            // A failed overlay never enters the map, so the next refresh finds it missing and
            // tries again.
            if (!pNew->Initialize())
                continue;
            found = m_overlays.emplace(unDevice, std::move(pNew)).first;
        }
        found->second->OnUpdateContents();
    }
}

void CQVRControllerStatusOverlays::OnPropertyChanged(TrackedDeviceIndex_t /*unDevice*/,
                                                     ETrackedDeviceProperty eProperty) {
    // Refreshes all devices, not just the one that changed, as a new transform may mean that an
    // overlay has to be made or dropped. Other properties are ignored to spare that work.
    if (IsShownOnStatusDisplay(eProperty))
        OnRefresh();
}

void CQVRControllerStatusOverlays::OnRuntimeQuit() {
    m_overlays.clear();
}
