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
    system.GetMatrix34TrackedDeviceProperty(unDevice, Prop_StatusDisplayTransform_Matrix34,
                                            &eError);
    return eError == TrackedProp_Success;
}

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
    m_pRefreshTimer->start(k_nRefreshIntervalMs);
}

CQVRControllerStatusOverlays::~CQVRControllerStatusOverlays() = default;

const CQVRControllerStatusOverlay*
CQVRControllerStatusOverlays::Find(TrackedDeviceIndex_t unDevice) const {
    const auto found = m_overlays.find(unDevice);
    return found == m_overlays.end() ? nullptr : found->second.get();
}

void CQVRControllerStatusOverlays::OnRefresh() {
    IVRSystem* pSystem = VRSystem();
    // Without the shared OpenGL context no overlay can be drawn, and without the overlay
    // interface none can be made.
    if (!pSystem || !VROverlay() || !CQVRController::Instance()->GetOpenGLContext()) {
        m_overlays.clear();
        return;
    }
    for (TrackedDeviceIndex_t unDevice = 0; unDevice < k_unMaxTrackedDeviceCount; ++unDevice) {
        const auto found = m_overlays.find(unDevice);
        if (!HasStatusDisplay(*pSystem, unDevice)) {
            if (found != m_overlays.end())
                m_overlays.erase(found);
            continue;
        }
        CQVRControllerStatusOverlay* pOverlay = nullptr;
        if (found != m_overlays.end()) {
            pOverlay = found->second.get();
        } else {
            auto pNew = std::make_unique<CQVRControllerStatusOverlay>(unDevice);
            if (!pNew->Initialize())
                continue;
            pOverlay = m_overlays.emplace(unDevice, std::move(pNew)).first->second.get();
        }
        pOverlay->OnUpdateContents();
    }
}

void CQVRControllerStatusOverlays::OnPropertyChanged(TrackedDeviceIndex_t /*unDevice*/,
                                                     ETrackedDeviceProperty eProperty) {
    if (IsShownOnStatusDisplay(eProperty))
        OnRefresh();
}

void CQVRControllerStatusOverlays::OnRuntimeQuit() {
    m_overlays.clear();
}
