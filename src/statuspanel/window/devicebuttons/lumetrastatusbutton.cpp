/*
 * Shows one tracked device as an icon that follows its VR state, and offers a popover and a
 * context menu for it. UpdateState derives the state from the activity level and the device's
 * status object, SetState stores it, and ShowStateIcon picks the picture, with a placeholder at
 * hand for when there is none. The icons are loaded from paths that the driver names. The status
 * object is looked up anew by device index at each use and may be null, so the getters fall back
 * to 0 or false. Menu actions mostly open the app's own links or call the running app.
 */
#include "statuspanel/window/devicebuttons/lumetrastatusbutton.h"

#include "statuspanel/basestations/basestationcontroller.h"
#include "statuspanel/kit/calibratecontrollerwizard.h"
#include "statuspanel/runtime/vrcontroller.h"
#include "statuspanel/system/firmwaremanifestquery.h"
#include "statuspanel/window/devicebuttons/statusappactions.h"
#include "statuspanel/window/istatusshowpopover.h"
#include "statuspanel/window/statusicons/lumetrastatusicon.h"
#include "statuspanel/window/statusicons/lumetrasyncedmoviestorage.h"
#include "statuspanel/window/statusicons/statusicondisplay.h"
#include "statuspanel/window/vrstatuscontroller.h"
#include "statuspanel/window/vrstatusobject.h"
#include "statuspanel/window/vrsystemstatus.h"
#include "tandril/internal/appcoreinternal.h"
#include "tandril/tandril_api.h"

#include <QApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMenu>
#include <QMovie>
#include <QUrl>

#include <cmath>

namespace {

/// A row's action, on the app that is there when the row is chosen.
void RunAppAction(void (IStatusAppActions::*pAction)()) {
    if (IStatusAppActions* pApp = IStatusAppActions::Get())
        (pApp->*pAction)();
}

constexpr uint32_t k_unPathBufferSize = 4096;
constexpr char k_pchInvalidStatusIcon[] = "{system}/icons/invalid_status.png";
constexpr char k_pchFarspireTrackingSystem[] = "farspire";
/// The one controller type whose trackpad the tracking system's console tool calibrates; its
/// input profile is among the runtime's own.
constexpr char k_pchCalibratedControllerType[] = "vive_controller";

/// The status app's own placeholders, by device class.
constexpr const char* k_rgpchPlaceholders[] = {
    nullptr,
    "icons:placeholder_headset_status.png",
    "icons:placeholder_controller_status.png",
    "icons:placeholder_tracker_status.png",
    "icons:placeholder_base_status.png",
};

// These class numbers index k_rgpchPlaceholders and k_rgpchClassTitles, whose slot 0 is null, so a
// class must be checked to lie in 1 to 4 before it is used as an index.
constexpr int k_nClassHeadset = 1;
constexpr int k_nClassController = 2;
constexpr int k_nClassTracker = 3;
constexpr int k_nClassBaseStation = 4;
/// The headset's tracking style when it tracks with cameras of its own.
constexpr int k_nInsideOutCameras = 3;

/// Menu titles by device class.
constexpr const char* k_rgpchClassTitles[] = {nullptr, "Advanced_HMD", "Advanced_Controller",
                                              "Advanced_Generic_Tracker", "Advanced_Base"};

/// Only web pages are opened from what a driver says.
bool IsWebUrl(const QUrl& url) {
    // QUrl keeps schemes in lower case, so the plain comparison also accepts an address written
    // with "HTTPS".
    return url.isValid() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

QString ResolveIconPath(const std::string& sPath) {
    vr::IVRResources* pResources = vr::VRResources();
    if (sPath.empty() || !pResources)
        return {};
    // Zeroed, so that a call that writes nothing gives an empty path rather than stray bytes.
    char rchFullPath[k_unPathBufferSize] = {};
    pResources->GetResourceFullPath(sPath.c_str(), "icons", rchFullPath, sizeof(rchFullPath));
    return QString::fromUtf8(rchFullPath);
}

} // namespace

CQLumetraStatusButton::CQLumetraStatusButton(QWidget* pParent, IStatusShowPopover* pHoverListener,
                                             int nDeviceClass)
    : QLabel(pParent), m_pHoverListener(pHoverListener), m_nDeviceClass(nDeviceClass),
      m_pContextMenu(new QMenu) {
    ensurePolished();
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(true);
    // The placeholder comes before the state icons, because LoadIcons ends by showing an icon and
    // passes the placeholder along with it.
    LoadPlaceholderIcon(nDeviceClass, 0);
    LoadIcons();
}

CQLumetraStatusButton::~CQLumetraStatusButton() {
    // The display may still be showing a movie that belongs to one of the icons, so it lets go
    // before they are deleted.
    m_display.Release();
    qDeleteAll(m_icons);
    delete m_pPlaceholderIcon;
    delete m_pStandbyAlertIcon;
    // The menu was created without a parent, so no widget deletes it for the button.
    delete m_pContextMenu;
}

CQVRTrackedObjectStatus* CQLumetraStatusButton::GetTrackedObjectStatus() const {
    return CQVRStatusController::Instance()->GetTrackedObjectStatus(m_nTrackedDeviceIndex);
}

int CQLumetraStatusButton::GetStatusError() const {
    const CQVRTrackedObjectStatus* pStatus = GetTrackedObjectStatus();
    return pStatus ? pStatus->GetStateCode() : 0;
}

int CQLumetraStatusButton::GetInitError() const {
    const CQVRTrackedObjectStatus* pStatus = GetTrackedObjectStatus();
    return pStatus ? pStatus->GetStateDetail() : 0;
}

uint64_t CQLumetraStatusButton::GetWarnings() const {
    const CQVRTrackedObjectStatus* pStatus = GetTrackedObjectStatus();
    return pStatus ? pStatus->GetWarnings() : 0;
}

int CQLumetraStatusButton::GetDeviceClass() const {
    return static_cast<int>(
        CQVRStatusController::Instance()->GetDeviceClass(m_nTrackedDeviceIndex));
}

int CQLumetraStatusButton::GetEffectiveDeviceClass() const {
    const int nClass = GetDeviceClass();
    // Class 0 means that the controller knows no device at this index; the class given at
    // construction then stands in. A button made for class 2 is thus still treated as a controller
    // while its device is away.
    return nClass != 0 ? nClass : m_nDeviceClass;
}

int CQLumetraStatusButton::GetHmdTrackingStyle() const {
    return CQVRStatusController::Instance()->GetInt32Property(vr::k_unTrackedDeviceIndex_Hmd,
                                                              vr::Prop_HmdTrackingStyle_Int32);
}

bool CQLumetraStatusButton::ReadsTrue(int nProperty) const {
    const CQVRTrackedObjectStatus* pStatus = GetTrackedObjectStatus();
    int32_t nError = 0;
    // The error is looked at after the call that sets it. A property that cannot be read counts as
    // false, whatever value came back.
    return pStatus && pStatus->GetBoolProperty(nProperty, &nError) && nError == 0;
}

bool CQLumetraStatusButton::IsBatteryLow() const {
    const CQVRTrackedObjectStatus* pStatus = GetTrackedObjectStatus();
    // The battery flag is asked first, so that the percentage of a device that reports no battery
    // is not taken for a low one.
    return pStatus &&
           pStatus->GetBoolProperty(vr::Prop_DeviceProvidesBatteryStatus_Bool, nullptr) &&
           pStatus->GetFloatProperty(vr::Prop_DeviceBatteryPercentage_Float, nullptr) <
               k_flLowBattery;
}

void CQLumetraStatusButton::UpdateStandbyAlert() {
    const uint64_t ulWarnings = GetWarnings();
    // The comparison is with the whole mask: a missing pose alone is no alert, but a missing pose
    // together with another warning is.
    m_bStandbyAlert = ulWarnings != 0 && ulWarnings != StatusWarning_TrackingDevice_NoPose;
}

bool CQLumetraStatusButton::SetState(int nState, bool bChanged, bool bForce) {
    // The result tells the caller whether anything changed: its own bChanged when the state stays
    // the same, true once the icon has been set again. bForce sets the icon again for an unchanged
    // state, and also refreshes the standby alert, which this method otherwise works out only on
    // entering standby.
    if (nState == m_nDisplayedState && !bForce)
        return bChanged;
    m_nDisplayedState = nState;
    if (nState == vr::VRState_Standby)
        UpdateStandbyAlert();
    else
        m_bStandbyAlert = false;
    // Comes last, since the choice of icon depends on the alert flag set just above.
    ShowStateIcon(-1);
    return true;
}

int CQLumetraStatusButton::ReadActivityLevel() const {
    vr::IVRSystem* pSystem = vr::VRSystem();
    // Without a VR system the level is -1, which is not standby, so UpdateState goes on to the
    // status object.
    return pSystem ? static_cast<int>(pSystem->GetTrackedDeviceActivityLevel(m_nTrackedDeviceIndex))
                   : -1;
}

bool CQLumetraStatusButton::UpdateState(bool bChanged, bool bForce) {
    // Without a device the button is off, and the call reports a change each time.
    if (m_nTrackedDeviceIndex == -1)
        return SetState(vr::VRState_Off, true, bForce);
    const int nActivityLevel = ReadActivityLevel();
    if (nActivityLevel == vr::DeviceActivityLevel_Standby) {
        // Going into standby is a change even if the caller saw none. This path returns early and
        // leaves m_nLastSystemState as it was.
        bChanged = bChanged || m_nLastActivityLevel != vr::DeviceActivityLevel_Standby;
        m_nLastActivityLevel = nActivityLevel;
        return SetState(vr::VRState_Standby, bChanged, bForce);
    }
    const CQVRTrackedObjectStatus* pStatus = GetTrackedObjectStatus();
    int nState = pStatus ? pStatus->GetVRState() : vr::VRState_Undefined;
    // A low battery changes only the ready state; a state that already tells of a problem is kept,
    // as it matters more than the charge.
    if (nState == vr::VRState_Ready && IsBatteryLow())
        nState = vr::VRState_ReadyWithAlertLow;
    m_nLastSystemState = CQVRStatusController::Instance()->GetSystemState();
    m_nLastActivityLevel = nActivityLevel;
    return SetState(nState, bChanged, bForce);
}

// Icons.

CQLumetraStatusIcon* CQLumetraStatusButton::LoadStateIcon(int nProperty) const {
    vr::IVRSystem* pSystem = vr::VRSystem();
    if (!vr::VRResources() || !pSystem)
        return nullptr;
    char rchPath[k_unPathBufferSize] = {};
    vr::ETrackedPropertyError eError = vr::TrackedProp_Success;
    pSystem->GetStringTrackedDeviceProperty(m_nTrackedDeviceIndex,
                                            static_cast<vr::ETrackedDeviceProperty>(nProperty),
                                            rchPath, sizeof(rchPath), &eError);
    // A property that cannot be read gives the invalid-status picture, so the failure shows on the
    // button. The new icon belongs to the caller, which must also expect null.
    const std::string sPath = eError != vr::TrackedProp_Success ? k_pchInvalidStatusIcon : rchPath;
    return CreateStatusIcon(ResolveIconPath(sPath), nProperty);
}

void CQLumetraStatusButton::LoadIcons() {
    vr::IVRSystem* pSystem = vr::VRSystem();
    if (!vr::VRResources() || !pSystem)
        return;
    // The shown animation may be among those replaced.
    m_display.Release();
    // The label must drop the movie too, or it would keep pointing at one that is deleted with its
    // icon in the loop.
    setMovie(nullptr);
    // Relies on the icon properties following each other in the order of the states: state 3 loads
    // property k_nFirstStateIconProperty + 3. A state added to one of the two must be added to the
    // other at the same place.
    for (int nState = vr::VRState_Off; nState <= vr::VRState_ReadyWithAlertLow; ++nState) {
        // take() also removes the entry, so a state whose new icon cannot be made has none, rather
        // than a pointer to the deleted one. For a state without an entry it gives null, which
        // delete ignores.
        delete m_icons.take(nState);
        if (CQLumetraStatusIcon* pIcon = LoadStateIcon(k_nFirstStateIconProperty + nState))
            m_icons.insert(nState, pIcon);
    }
    char rchPath[k_unPathBufferSize];
    vr::ETrackedPropertyError eError = vr::TrackedProp_Success;
    // Only the error matters here, not the text. LoadStateIcon would put the invalid-status
    // picture in place of a missing property, so the property is tried first, and without it
    // m_pStandbyAlertIcon stays as it was.
    pSystem->GetStringTrackedDeviceProperty(m_nTrackedDeviceIndex,
                                            vr::Prop_NamedIconPathDeviceStandbyAlert_String,
                                            rchPath, sizeof(rchPath), &eError);
    if (eError == vr::TrackedProp_Success) {
        delete m_pStandbyAlertIcon;
        m_pStandbyAlertIcon = LoadStateIcon(k_nStandbyAlertIconProperty);
    }
    // The display was released above, so the icon of the current state has to be shown again.
    ShowStateIcon(-1);
}

void CQLumetraStatusButton::LoadPlaceholderIcon(int nDeviceClass, int nHand) {
    QString sPath;
    int nIconId = 0;
    vr::IVRSystem* pSystem = vr::VRSystem();
    // Only controllers and base stations have a picture named by the driver; the other classes go
    // straight to the app's own placeholder.
    if (pSystem && vr::VRResources() &&
        (nDeviceClass == k_nClassController || nDeviceClass == k_nClassBaseStation)) {
        // nHand counts for controllers alone: 1 is the left hand, and every other value, such as
        // the constructor's 0, gives the right one.
        const vr::ETrackedDeviceProperty eProperty =
            nDeviceClass == k_nClassBaseStation
                ? vr::Prop_NamedIconPathTrackingReferenceDeviceOff_String
            : nHand == 1 ? vr::Prop_NamedIconPathControllerLeftDeviceOff_String
                         : vr::Prop_NamedIconPathControllerRightDeviceOff_String;
        nIconId = eProperty;
        char rchPath[k_unPathBufferSize] = {};
        vr::ETrackedPropertyError eError = vr::TrackedProp_Success;
        // The headset is asked, not the device itself, so the picture can be found while the
        // controller or base station is not there.
        pSystem->GetStringTrackedDeviceProperty(vr::k_unTrackedDeviceIndex_Hmd, eProperty, rchPath,
                                                sizeof(rchPath), &eError);
        if (eError == vr::TrackedProp_Success && rchPath[0] != '\0') {
            const QString sResolved = ResolveIconPath(rchPath);
            // A resolved path alone does not prove that there is a file, so a missing one leaves
            // sPath empty and leads to the app's own picture.
            if (!sResolved.isEmpty() && QFileInfo::exists(sResolved))
                sPath = sResolved;
        }
    }
    delete m_pPlaceholderIcon;
    m_pPlaceholderIcon = sPath.isEmpty() ? nullptr : CreateStatusIcon(sPath, nIconId);
    // A picture that the driver names but that cannot be shown leaves the app's own.
    if (!m_pPlaceholderIcon && nDeviceClass > 0 && nDeviceClass <= k_nClassBaseStation)
        m_pPlaceholderIcon = CreateStatusIcon(k_rgpchPlaceholders[nDeviceClass], nIconId);
}

void CQLumetraStatusButton::ReleaseMovie(QMovie* pMovie) {
    CQLumetraSyncedMovieStorage::Release(pMovie);
}

void CQLumetraStatusButton::ShowStateIcon(int nState) {
    // -1 stands for the current state. Another value shows that state's picture without entering
    // the state, which is how the headset's button blinks.
    if (nState == -1)
        nState = GetState();
    // The standby alert icon needs all three: standby, a warning that counts, and a picture from
    // the driver. Otherwise the state's own icon is used, and value() gives null for a state
    // without one.
    CQLumetraStatusIcon* pIcon =
        nState == vr::VRState_Standby && m_bStandbyAlert && m_pStandbyAlertIcon
            ? m_pStandbyAlertIcon
            : m_icons.value(nState);
    m_display.Show(*this, pIcon, m_pPlaceholderIcon);
}

QSize CQLumetraStatusButton::sizeHint() const {
    const QMargins margins = contentsMargins();
    const QSize marginSize(margins.left() + margins.right(), margins.top() + margins.bottom());
    // The size comes from the placeholder and not from the icon on show, so the layout does not
    // shift as the state changes.
    if (!m_pPlaceholderIcon)
        return marginSize;
    QSize size;
    if (m_pPlaceholderIcon->GetPixmap())
        size = m_pPlaceholderIcon->GetPixmap()->size();
    else if (m_pPlaceholderIcon->GetMovie())
        size = m_pPlaceholderIcon->GetMovie()->scaledSize();
    // The margins are added after the scale is taken out, since they are in the widget's own units
    // already.
    return UnscaleSize(size, m_pPlaceholderIcon->GetScale()) + marginSize;
}

void CQLumetraStatusButton::showEvent(QShowEvent* pEvent) {
    ShowStateIcon(-1);
    QLabel::showEvent(pEvent);
}

void CQLumetraStatusButton::enterEvent(QEnterEvent* pEvent) {
    QLabel::enterEvent(pEvent);
    // Needs an active window and no mouse button held, so that dragging across the button, or
    // passing over it from another program, opens nothing.
    if (m_pHoverListener && isActiveWindow() && QApplication::mouseButtons() == Qt::NoButton)
        m_pHoverListener->ShowPopover(this);
}

PopoverSubject_t CQLumetraStatusButton::GetPopoverSubject() const {
    const CQVRStatusController* pController = CQVRStatusController::Instance();
    // Filled in two steps. These fields can be had without a status object; those that need one
    // follow after the null check, and otherwise keep their defaults, with bHasStatusObject
    // telling the two cases apart.
    PopoverSubject_t subject{
        .nVRState = GetState(),
        .ulWarnings = GetWarnings(),
        .nDeviceClass = GetDeviceClass(),
        .nEffectiveDeviceClass = GetEffectiveDeviceClass(),
        .bInsideOutTracking = GetHmdTrackingStyle() == k_nInsideOutCameras,
        .bBatteryLow = IsBatteryLow(),
        .nDeviceIndex = m_nTrackedDeviceIndex,
        .bCanPairControllers = CQVRController::Instance()->IsFarspireHeadset(),
        .bBaseStationsTooFarApart = pController->AreBaseStationsTooFarApart(),
        .bSingleBaseStationHintSeen = pController->HasSeenSingleBaseStationHint(),
        .flBaseStationDistance = pController->GetLastBaseStationDistance(),
    };
    if (const CQVRSystemStatus* pSystem = pController->GetSystemStatus())
        subject.nChaperoneState = pSystem->GetChaperoneState();
    const vr::GpuCapabilities_t& gpu = pController->GetGraphicsDriverInfo();
    subject.nGraphicsVendor = gpu.eVendor;
    subject.sGraphicsDriverVersion = QString::fromUtf8(gpu.rchDriverVersion);
    subject.sRequiredGraphicsDriverVersion = QString::fromUtf8(gpu.headset.rchRequiredVersion);

    CQVRTrackedObjectStatus* pStatus = GetTrackedObjectStatus();
    if (!pStatus)
        return subject;
    subject.bHasStatusObject = true;
    subject.bProvidesBattery =
        pStatus->GetBoolProperty(vr::Prop_DeviceProvidesBatteryStatus_Bool, nullptr);
    subject.flBatteryLevel =
        pStatus->GetFloatProperty(vr::Prop_DeviceBatteryPercentage_Float, nullptr);
    subject.bCharging = pStatus->GetBoolProperty(vr::Prop_DeviceIsCharging_Bool, nullptr);
    subject.sModeLabel = pStatus->GetStringProperty(vr::Prop_ModeLabel_String, nullptr);
    // The base station controller must be active as well, because it is what carries out the
    // request.
    subject.bCanIdentify = ReadsTrue(vr::Prop_CanWirelessIdentify_Bool) &&
                           CQBaseStationController::Instance()->IsActive();
    subject.bNeedsFirmwareUpdate = pStatus->NeedsFirmwareUpdate();
    int32_t nError = 0;
    const bool bManual = pStatus->GetBoolProperty(vr::Prop_Firmware_ManualUpdate_Bool, &nError);
    // Set only when the driver answered, so that "not known" stays different from "no".
    if (nError == 0)
        subject.updatesManually = bManual;
    subject.sManualUpdateUrl =
        pStatus->GetStringProperty(vr::Prop_Firmware_ManualUpdateURL_String, nullptr);
    return subject;
}

// The context menu.

QMenu* CQLumetraStatusButton::BuildContextMenu() {
    const bool bShift = QApplication::keyboardModifiers().testFlag(Qt::ShiftModifier);
    // The same menu is filled anew for each call; clear() also deletes the former actions that the
    // menu owns, so no pointer to a row may be kept from one call to the next.
    m_pContextMenu->clear();
    // Added first to stand at the top, before it is known whether it stays: its text is set, or
    // the row removed, at the end.
    QAction* pTitle = m_pContextMenu->addAction(tr("Tracked Object"));
    pTitle->setEnabled(false);
    m_pContextMenu->addSeparator();

    const int nClass = GetEffectiveDeviceClass();
    switch (nClass) {
    case k_nClassHeadset:
        AddHeadsetActions();
        break;
    case k_nClassController:
    // Both share one set of rows; the flag selects the wording and the rows that only one of them
    // has.
    case k_nClassTracker:
        AddControllerActions(nClass == k_nClassTracker);
        break;
    case k_nClassBaseStation:
        AddBaseStationActions();
        break;
    default:
        break;
    }

    const CQVRTrackedObjectStatus* pStatus = GetTrackedObjectStatus();
    // The title with state and serial number is shown only while Shift is held. The range check
    // also guards the index into k_rgpchClassTitles.
    if (bShift && pStatus && nClass >= k_nClassHeadset && nClass <= k_nClassBaseStation) {
        QString sTitle = tr(k_rgpchClassTitles[nClass]);
        if (m_nDisplayedState != vr::VRState_Undefined) {
            // The form of arg() with two texts fills both places in one pass, so a percent sign in
            // the title is not expanded again.
            sTitle = QString("%1 %2").arg(
                sTitle,
                CQVRStatusController::GetVRStateName(static_cast<vr::EVRState>(m_nDisplayedState)));
        }
        const QString sSerial = pStatus->GetStringProperty(vr::Prop_SerialNumber_String, nullptr);
        pTitle->setText(sTitle + QString(" (%1)").arg(sSerial));
    } else {
        // removeAction() only takes the row out, hence the delete. The separator below it remains,
        // and QMenu by default hides one that stands at the top.
        m_pContextMenu->removeAction(pTitle);
        delete pTitle;
    }
    return m_pContextMenu;
}

void CQLumetraStatusButton::AddHeadsetActions() {
    IStatusAppActions* pApp = IStatusAppActions::Get();
    const CQVRTrackedObjectStatus* pStatus = GetTrackedObjectStatus();
    if (pApp) {
        m_pContextMenu->addAction(tr("MenuAction_KnockKnock"), this,
                                  [] { RunAppAction(&IStatusAppActions::OnShowKnockKnockAction); });
        QAction* pMirror = m_pContextMenu->addAction(tr("MenuAction_DisplayMirror"));
        pMirror->setCheckable(true);
        pMirror->setChecked(pApp->IsHeadsetViewShown());
        // The slot is chosen while the menu is built, from the same answer as the check mark, so
        // choosing the row turns the shown setting round.
        connect(pMirror, &QAction::triggered, this,
                pApp->IsHeadsetViewShown() ? &CQLumetraStatusButton::OnHideDisplayMirror
                                           : &CQLumetraStatusButton::OnShowDisplayMirror);
    }
    if (ReadsTrue(vr::Prop_Firmware_UpdateAvailable_Bool)) {
        m_pContextMenu->addAction(tr("MenuAction_UpdateFirmware"), this,
                                  &CQLumetraStatusButton::OnUpdateFirmware);
    }
    if (pStatus && pApp && pApp->CanRebootHeadset()) {
        m_pContextMenu->addSeparator();
        m_pContextMenu->addAction(tr("MenuAction_RebootVive"), this, [] {
            RunAppAction(&IStatusAppActions::OnRebootHMDUserCanCancel);
        });
    }
}

void CQLumetraStatusButton::AddControllerActions(bool bTracker) {
    CQVRTrackedObjectStatus* pStatus = GetTrackedObjectStatus();
    if (pStatus && GetFirmwareManifestQuery().CanIdentify(pStatus->GetHardwareRevision())) {
        QAction* pIdentify = m_pContextMenu->addAction(
            tr(bTracker ? "MenuAction_IdentifyTracker" : "MenuAction_IdentifyController"), this,
            &CQLumetraStatusButton::OnIdentifyController);
        // The row stays visible but disabled for a device that is known and not connected.
        pIdentify->setEnabled(pStatus->IsConnected());
    }
    // Trackers can be paired with any headset, controllers only where the headset is of the
    // Farspire kind.
    if (bTracker || CQVRController::Instance()->IsFarspireHeadset()) {
        m_pContextMenu->addAction(
            tr(bTracker ? "MenuAction_PairTracker" : "MenuAction_PairController"), this,
            &CQLumetraStatusButton::OnPairController);
    }
    if (bTracker) {
        m_pContextMenu->addAction(tr("MenuAction_ShowManageTrackers"), this,
                                  &CQLumetraStatusButton::OnShowManageTrackers);
    } else if (pStatus && pStatus->GetStringProperty(vr::Prop_ControllerType_String, nullptr) ==
                              QLatin1String(k_pchCalibratedControllerType)) {
        m_pContextMenu->addAction(tr("MenuAction_CalibrateController"), this,
                                  &CQLumetraStatusButton::OnCalibrateController);
    }
    // The rows above cope with a missing status object; those below read it directly.
    if (!pStatus)
        return;
    if (!bTracker)
        m_pContextMenu->addSeparator();
    if (ReadsTrue(vr::Prop_Firmware_UpdateAvailable_Bool)) {
        m_pContextMenu->addAction(tr("MenuAction_UpdateFirmware"), this,
                                  &CQLumetraStatusButton::OnUpdateFirmware);
    }
    if (pStatus->GetBoolProperty(vr::Prop_DeviceCanPowerOff_Bool, nullptr)) {
        m_pContextMenu->addAction(
            tr(bTracker ? "MenuAction_PowerOffTracker" : "MenuAction_PowerOffController"), this,
            &CQLumetraStatusButton::OnPowerOffController);
    }
}

void CQLumetraStatusButton::AddBaseStationActions() {
    CQVRTrackedObjectStatus* pStatus = GetTrackedObjectStatus();
    CQBaseStationController* pStations = CQBaseStationController::Instance();
    // Tells whether a row stands above the settings, so that the separator is added only between
    // two groups.
    bool bAdded = false;
    if (pStatus && ReadsTrue(vr::Prop_CanWirelessIdentify_Bool) && pStations->IsActive()) {
        QAction* pIdentify =
            m_pContextMenu->addAction(tr("MenuAction_IdentifyBaseStation"), this,
                                      &CQLumetraStatusButton::OnIdentifyBaseStation);
        pIdentify->setEnabled(pStatus->IsConnected());
        bAdded = true;
    }
    // Generation 2 stations must also have their MCU component supported before an update is
    // offered. For another generation the first test already holds, and IsBaseStationSupported is
    // not called.
    if (pStatus &&
        (GetBaseStationGeneration(pStatus->GetHardwareRevision()) != 2 ||
         pStations->IsBaseStationSupported(2, BaseStationComponent_MCU)) &&
        pStatus->NeedsFirmwareUpdate()) {
        m_pContextMenu->addAction(tr("MenuAction_UpdateFirmware"), this,
                                  &CQLumetraStatusButton::OnUpdateFirmware);
        bAdded = true;
    }
    IStatusAppActions* pApp = IStatusAppActions::Get();
    // The settings rows depend on the headset's tracking system, not on this station, and appear
    // even when the station has no status object.
    if (!pApp || CQVRStatusController::Instance()->GetStringProperty(
                     vr::k_unTrackedDeviceIndex_Hmd, vr::Prop_TrackingSystemName_String) !=
                     QLatin1String(k_pchFarspireTrackingSystem)) {
        return;
    }
    if (bAdded)
        m_pContextMenu->addSeparator();
    m_pContextMenu->addAction(tr("MenuAction_BluetoothSettings"), this,
                              [] { RunAppAction(&IStatusAppActions::OnBluetoothSettingsAction); });
    m_pContextMenu->addAction(tr("MenuAction_BaseStationSettings"), this, [] {
        RunAppAction(&IStatusAppActions::OnBaseStationSettingsAction);
    });
}

// Menu actions.

void CQLumetraStatusButton::OpenUrl(const QString& sUrl) const {
    // Checks for nothing but an empty text, so it is meant for the app's own links; an address
    // from a driver goes through IsWebUrl first.
    if (!sUrl.isEmpty())
        QDesktopServices::openUrl(QUrl(sUrl));
}

void CQLumetraStatusButton::OnHideDisplayMirror() {
    qDebug("CQLumetraStatusButton::OnHideDisplayMirror");
    if (IStatusAppActions* pApp = IStatusAppActions::Get())
        pApp->ShowHeadsetView(false);
}

void CQLumetraStatusButton::OnShowDisplayMirror() {
    qDebug("CQLumetraStatusButton::OnShowDisplayMirror");
    if (IStatusAppActions* pApp = IStatusAppActions::Get())
        pApp->ShowHeadsetView(true);
}

void CQLumetraStatusButton::OnUpdateFirmware() {
    qDebug("CQLumetraStatusButton::OnUpdateFirmware");
    const CQVRTrackedObjectStatus* pStatus = GetTrackedObjectStatus();
    if (!pStatus)
        return;
    int32_t nError = 0;
    const bool bManual = pStatus->GetBoolProperty(vr::Prop_Firmware_ManualUpdate_Bool, &nError);
    // Without an answer it is unknown which way this device is updated, so nothing is opened.
    if (nError != 0)
        return;
    if (!bManual) {
        OpenUrl(QString("statuspanel://firmwareupdate/?index=%1").arg(m_nTrackedDeviceIndex));
        return;
    }
    // The driver names the page; only a web page is opened, never a program or a file.
    const QUrl url(pStatus->GetStringProperty(vr::Prop_Firmware_ManualUpdateURL_String, nullptr));
    if (IsWebUrl(url))
        QDesktopServices::openUrl(url);
}

void CQLumetraStatusButton::OnIdentifyController() {
    qDebug("CQLumetraStatusButton::OnIdentifyController");
    OpenUrl(QString("statuspanel://identifycontroller/?index=%1").arg(m_nTrackedDeviceIndex));
}

void CQLumetraStatusButton::OnPairController() {
    qDebug("CQLumetraStatusButton::OnPairController");
    // Carries no index, since pairing is about a new device and not the one on this button.
    OpenUrl("statuspanel://pairingwizard");
}

void CQLumetraStatusButton::OnCalibrateController() {
    qDebug("CQLumetraStatusButton::OnCalibrateController");
    (new CQCalibrateControllerWizard(m_nTrackedDeviceIndex))->Start(Qt::ApplicationModal);
}

void CQLumetraStatusButton::OnPowerOffController() {
    qDebug("CQLumetraStatusButton::OnPowerOffController");
    OpenUrl(QString("statuspanel://poweroff/?index=%1").arg(m_nTrackedDeviceIndex));
}

void CQLumetraStatusButton::OnIdentifyBaseStation() {
    qDebug("CQLumetraStatusButton::OnIdentifyBaseStation");
    const CQVRTrackedObjectStatus* pStatus = GetTrackedObjectStatus();
    CQBaseStationController* pStations = CQBaseStationController::Instance();
    // Both conditions are tested again, as the station may have gone or the controller stopped
    // since the menu was built.
    if (pStatus && pStations->IsActive())
        pStations->BaseStationIdentify(reinterpret_cast<uintptr_t>(this), pStatus->GetName());
}

void CQLumetraStatusButton::OnShowManageTrackers() {
    qDebug("CQLumetraStatusButton::OnShowManageTrackers");
    // The interface is asked for at the click, and without it the row does nothing.
    if (auto* pInternal = static_cast<vr::IAppCoreInternal*>(
            vr::VR_GetGenericInterface(vr::IAppCoreInternal_Version, nullptr)))
        pInternal->ShowUI(vr::ShowUIPage_Trackers);
}
