/*
 * Renders a clock and a battery reading into an overlay attached to one tracked device. The
 * constructor builds and lays out the labels off screen, `Initialize` hands their frame to a
 * bridge, and each `OnUpdateContents` then refreshes the texts, position and visibility. Until
 * `Initialize` has succeeded, updates do nothing and the handle is the invalid one. The frame may
 * come to belong to the bridge's scene, so it is watched through a QPointer.
 */
#include "statuspanel/overlay/controllerstatusoverlay.h"

#include "statuspanel/overlay/overlaybridge.h"
#include "statuspanel/overlay/overlaytexts.h"
#include "tandril/tandril_api.h"

#include <QBoxLayout>
#include <QDateTime>
#include <QFrame>
#include <QLabel>

using namespace vr;

namespace {

constexpr int k_nDisplayWidth = 240;
constexpr int k_nDisplayHeight = 120;
constexpr float k_flDisplayWidthMeters = 0.08f;

// The label is made without a parent; the layout is already installed on the frame, so adding the
// label makes it the frame's child and the frame deletes it.
QLabel* AddLabel(QBoxLayout& layout, const char* pchName) {
    auto* pLabel = new QLabel;
    pLabel->setObjectName(pchName);
    pLabel->setAlignment(Qt::AlignCenter);
    layout.addWidget(pLabel);
    return pLabel;
}

QString BatteryText(IVRSystem& system, TrackedDeviceIndex_t unDevice) {
    if (!system.GetBoolTrackedDeviceProperty(unDevice, Prop_DeviceIsWireless_Bool))
        return OverlayText("StatusDisplay_Wired");
    // A failed read gives 0, which shows as such.
    const float flCharge =
        system.GetFloatTrackedDeviceProperty(unDevice, Prop_DeviceBatteryPercentage_Float);
    // The charge is a fraction, so 0.876 shows as "88%".
    return QString::asprintf("%.0f%%", 100.0 * flCharge);
}

} // namespace

CQVRControllerStatusOverlay::CQVRControllerStatusOverlay(TrackedDeviceIndex_t unDevice)
    : m_unDevice(unDevice), m_pDisplay(new QFrame) {
    m_pDisplay->setObjectName("ControllerStatusDisplay");
    m_pDisplay->setFixedSize(k_nDisplayWidth, k_nDisplayHeight);
    auto* pLayout = new QVBoxLayout(m_pDisplay.data());
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->setSpacing(0);
    m_pTimeLabel = AddLabel(*pLayout, "ControllerStatusTime");
    m_pBatteryLabel = AddLabel(*pLayout, "ControllerStatusBattery");
    // The frame is not shown as a window, so styling and layout are forced here. Polishing goes
    // first because the style sheet's fonts affect the sizes that the layout works out.
    m_pDisplay->ensurePolished();
    pLayout->activate();
}

CQVRControllerStatusOverlay::~CQVRControllerStatusOverlay() {
    // The bridge's scene deletes the frame that it holds, and the overlay goes with the bridge.
    m_pBridge.reset();
    // The QPointer is null by now if the scene deleted the frame, and deleting null does nothing;
    // only a frame that no scene took is freed here.
    delete m_pDisplay.data();
}

std::string CQVRControllerStatusOverlay::OverlayKey(TrackedDeviceIndex_t unDevice) {
    return "kestrum.statuspanel.statusdisplay." + std::to_string(unDevice);
}

bool CQVRControllerStatusOverlay::Initialize() {
    IVROverlay* pOverlay = VROverlay();
    if (!pOverlay)
        return false;
    // Held in a local until it works, so a non-null `m_pBridge` means that initialisation
    // succeeded. `GetOverlayHandle` and `OnUpdateContents` rely on that.
    auto pBridge = std::make_unique<CQVROverlayBridge>();
    if (!pBridge->Initialize(m_pDisplay.data(), OverlayKey(m_unDevice).c_str(), "Status Display",
                             CQVROverlayBridge::OverlayKind_Ordinary, false, nullptr)) {
        // A scene that the bridge made holds the frame and deletes it with the bridge.
        return false;
    }
    pOverlay->SetOverlayWidthInMeters(pBridge->GetOverlayHandle(), k_flDisplayWidthMeters);
    m_pBridge = std::move(pBridge);
    return true;
}

VROverlayHandle_t CQVRControllerStatusOverlay::GetOverlayHandle() const {
    return m_pBridge ? m_pBridge->GetOverlayHandle() : k_ulOverlayHandleInvalid;
}

QString CQVRControllerStatusOverlay::GetTimeText() const {
    // The labels are children of the frame and die with it, which can happen when a failed
    // `Initialize` drops its bridge; their raw pointers may be used only while the frame lives.
    return m_pDisplay ? m_pTimeLabel->text() : QString();
}

QString CQVRControllerStatusOverlay::GetBatteryText() const {
    return m_pDisplay ? m_pBatteryLabel->text() : QString();
}

void CQVRControllerStatusOverlay::OnUpdateContents() {
    IVRSystem* pSystem = VRSystem();
    IVROverlay* pOverlay = VROverlay();
    if (!pSystem || !pOverlay || !m_pBridge || !m_pDisplay)
        return;
    // A 12-hour clock: 15:07 shows as "3:07 pm".
    m_pTimeLabel->setText(QDateTime::currentDateTime().toString("h:mm ap"));
    m_pBatteryLabel->setText(BatteryText(*pSystem, m_unDevice));

    ETrackedPropertyError eError = TrackedProp_Success;
    const HmdMatrix34_t xfDisplay = pSystem->GetMatrix34TrackedDeviceProperty(
        m_unDevice, Prop_StatusDisplayTransform_Matrix34, &eError);
    // Without a transform the new texts stay, but the overlay is neither moved nor shown; nor is
    // it hidden, since `CQVRControllerStatusOverlays` removes overlays whose display cannot be
    // found.
    if (eError != TrackedProp_Success)
        return;
    // Placed before it is shown, so that it does not first appear somewhere else.
    const VROverlayHandle_t ulOverlay = m_pBridge->GetOverlayHandle();
    pOverlay->SetOverlayTransformTrackedDeviceRelative(ulOverlay, m_unDevice, &xfDisplay);
    pOverlay->ShowOverlay(ulOverlay);
}
