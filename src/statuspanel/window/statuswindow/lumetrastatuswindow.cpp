/*
 * Builds the status window and keeps it in step with the system. Signals from the status
 * controller, the runtime and the base stations refresh the device buttons first, then the state
 * label, then the alert and warning frames that float beside the window. The hub supplies state,
 * texts and permissions and takes the user's requests; code here has to work without one. Changes
 * of content lead to UpdateLayout, which places the children by hand and fixes the window's size.
 * A device slot holds at most one button, taken from five placeholders while they last or newly
 * made.
 */
#include "statuspanel/window/statuswindow/lumetrastatuswindow.h"
#include "statuspanel/window/statuswindow/perfgraphwidget.h"

#include "statuspanel/basestations/basestationcontroller.h"
#include "statuspanel/basestations/basestationhost.h"
#include "statuspanel/diagnostics/headsetview/statuswindowheadsetviewwidget.h"
#include "statuspanel/kit/appearance.h"
#include "statuspanel/runtime/vrcontroller.h"
#include "statuspanel/window/desktopcomposition.h"
#include "statuspanel/window/devicebuttons/hmdstatusbutton.h"
#include "statuspanel/window/devicebuttons/lumetrastatusbuttoncontainer.h"
#include "statuspanel/window/devicebuttons/systemstatusbutton.h"
#include "statuspanel/window/statusalert/statusalert.h"
#include "statuspanel/window/statuspanelhost.h"
#include "statuspanel/window/statuswindow/statuswindowhub.h"
#include "statuspanel/window/statuswindowwidgets/horizontaldivider.h"
#include "statuspanel/window/statuswindowwidgets/statusdismissablewarning.h"
#include "statuspanel/window/statuswindowwidgets/statusframeplacement.h"
#include "statuspanel/window/statuswindowwidgets/statuspopover.h"
#include "statuspanel/window/statuswindowwidgets/statuspopoverhoverdetector.h"
#include "statuspanel/window/statuswindowwidgets/statuswindowlabels.h"
#include "statuspanel/window/statuswindowwidgets/titlebarbuttons.h"
#include "statuspanel/window/vrstatuscontroller.h"
#include "statuspanel/window/vrstatusobject.h"
#include "statuspanel/window/vrsystemstatus.h"
#include "tandril/applications.h"
#include "tandril/headsetview.h"
#include "tandril/internal/appcoreinternal.h"
#include "tandril/paths.h"
#include "tandril/scenemixer.h"
#include "tandril/tandril_api.h"
#include "vrcore/log.h"

#include <json/value.h>

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QStyle>
#include <QTimer>
#include <QWindow>

namespace {

// Pairs a display state with the boolean property that a style sheet can select on.
struct StateProperty_t {
    int nState;
    const char* pchName;
};

/// The system states that the style sheets tell apart; standby and the states past restart
/// have no property of their own.
constexpr StateProperty_t k_stateProperties[] = {
    {0, "Off"},          {1, "Ready"},   {2, "NotReady"}, {3, "Connecting"},        {5, "Shutdown"},
    {6, "Installation"}, {7, "Restart"}, {8, "Startup"},  {9, "ShutdownRequested"},
};

// The window constructed last; null before the first one and after that one is gone.
CQLumetraStatusWindow* s_pExisting = nullptr;

/// Shutdown, Restart, ShutdownRequested, PauseRequested, Paused, Paused_FirmwareUpdate and
/// UnpauseRequested, in which the window shows no controls, frames or popover.
constexpr int k_rHidingStates[] = {5, 7, 9, 10, 11, 12, 13};

// Device classes as plain numbers, equal to OpenVR's own, for the switch in AssignDeviceButton and
// for the buttons' constructors.
constexpr int k_nClassHeadset = 1;
constexpr int k_nClassController = 2;
constexpr int k_nClassTracker = 3;
constexpr int k_nClassBaseStation = 4;
// Role hints of a controller. One with the opt-out role does not compete for the two controller
// placeholders.
constexpr int k_nRoleRightHand = 2;
constexpr int k_nRoleOptOut = 3;

/// The keys of the window's shortcuts: the headset view, and the base-station test bench.
const QKeySequence k_headsetViewKeys(Qt::CTRL | Qt::Key_M);
const QKeySequence k_baseStationTesterKeys(Qt::CTRL | Qt::ALT | Qt::Key_T);
const QKeySequence k_bugReporterKeys(Qt::CTRL | Qt::Key_B);

/// How long the base stations' line stays after their power management is done.
constexpr int k_nBaseStationMessageMs = 5000;
/// The system's own path values, and the web page that shows the stations' wake-up.
constexpr vr::PropertyContainerHandle_t k_ulSystemPaths = 0x600000000;
constexpr char k_pchWakingBaseStationsPath[] = "/system/wakingbasestations";
constexpr char k_pchBaseStationOverlay[] = "base_station_status_overlay";

// False too when the scene mixer cannot be had, so without a runtime the window behaves as if no
// application ran.
bool HasSceneFocusApplication() {
    auto* pSceneMixer =
        static_cast<vr::ISceneMixer*>(vr::VR_GetGenericInterface(vr::ISceneMixer_Version, nullptr));
    return pSceneMixer && pSceneMixer->GetSceneFocusProcessId() != 0;
}

// Qt does not match property selectors again when a dynamic property changes; taking the polish
// off and putting it back makes the style sheet look afresh.
void Repolish(QWidget* pWidget) {
    pWidget->style()->unpolish(pWidget);
    pWidget->style()->polish(pWidget);
    pWidget->update();
}

} // namespace

CQLumetraStatusWindow* CQLumetraStatusWindow::Existing() {
    return s_pExisting;
}

CQLumetraStatusWindow::~CQLumetraStatusWindow() {
    // Cleared only when it still points here, so that a window made later is not forgotten when an
    // older one goes.
    if (s_pExisting == this)
        s_pExisting = nullptr;
    // These three were made without a parent, so Qt's deletion of children does not reach them.
    delete m_pDismissableWarning;
    delete m_pStatusAlert;
    delete m_pSystemButton;
    // Unbound extra buttons are children of the container; the placeholders may be out of it.
    for (CQLumetraStatusButton* pPlaceholder :
         {static_cast<CQLumetraStatusButton*>(m_pHeadsetPlaceholder), m_controllerPlaceholders[0],
          m_controllerPlaceholders[1], m_baseStationPlaceholders[0],
          m_baseStationPlaceholders[1]}) {
        if (!pPlaceholder->parent())
            delete pPlaceholder;
    }
    // The popover lives in its hover detector, a window of its own.
    delete m_pPopover->GetHoverDetector();
}

// No hub has been set while this runs, so the first ShowDisplayState uses the window's own state
// and an empty text. The device buttons must exist before that call, since it shows their
// container and may run a status check, and the alert and warning frames before the first
// UpdateLayout, which sets their width.
CQLumetraStatusWindow::CQLumetraStatusWindow(QWidget* pParent)
    : QFrame(pParent), m_pStateLabel(new CQLumetraStatusLabel(this)),
      m_pApplicationLabel(new CQLumetraApplicationLabel(this)),
      m_pBaseStationLabel(new CQLumetraBaseStationStatusLabel(this)),
      m_pUpperDivider(new CQLumetraStatusHorizontalDivider(this)),
      m_pMenuButton(new CQLumetraStatusMenuButton(this)),
      m_pPinButton(new CQLumetraStatusPinButton(this)),
      m_pMinimizeButton(new CQLumetraStatusMinimizeButton(this)),
      m_pCloseButton(new CQLumetraStatusCloseButton(this)),
      m_pContainer(new CQLumetraStatusButtonContainer(this)),
      m_pPerfGraph(new CQLumetraStatusWindowPerfGraphWidget(this)),
      m_pHeadsetView(new CQLumetraStatusWindowHeadsetViewWidget(this)),
      m_pSystemButton(new CQSystemStatusButton(nullptr, this)),
      m_pStatusAlert(new CQVRStatusAlert()), m_pPopover(new CQVRStatusPopover(this)),
      m_pDismissableWarning(new CQVRStatusDismissableWarning()) {
    s_pExisting = this;
    CQVRBaseStatusFrame::SetStatusWindow(this);
    setObjectName("LumetraStatusWindow");
    setWindowTitle(tr("Status_Title"));
    // The window draws its own title bar, and a window manager that is not told so adds another.
    setWindowFlags(StatusPanelWindowFlags(windowFlags()) & ~Qt::WindowMaximizeButtonHint);
    // Showing the window leaves the keyboard focus where it is; ShowInFront asks for activation on
    // its own.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // A plain widget draws the style sheet's background only when asked to; without it the
    // sheet's light text would stand on the toolkit's light window colour.
    setAttribute(Qt::WA_StyledBackground);
    m_pStateLabel->setObjectName("StateLabel");
    m_pApplicationLabel->setObjectName("ApplicationLabel");
    m_pBaseStationLabel->setObjectName("BaseStationLabel");
    m_pApplicationLabel->setWordWrap(true);
    // A name with markup in it is shown as it is written, not interpreted.
    m_pApplicationLabel->setTextFormat(Qt::PlainText);
    m_pApplicationLabel->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    m_pMenuButton->setObjectName("MenuButton");
    UpdateStatusMenuButtonText(m_pMenuButton);
    m_pPinButton->setObjectName("PinButton");
    m_pMinimizeButton->setObjectName("MinimizeButton");
    m_pCloseButton->setObjectName("CloseButton");
    m_pContainer->setObjectName("ButtonContainer");
    // A button that shows, hides or resizes later sets the row out again, and the window follows.
    connect(m_pContainer, &CQLumetraStatusButtonContainer::SIG_LayoutChanged, this,
            &CQLumetraStatusWindow::UpdateLayout);
    m_pPerfGraph->setObjectName("PerfGraph");
    m_pPerfGraph->hide();
    m_pSystemButton->setText(tr("Status_System"));
    connect(m_pMinimizeButton, &QPushButton::clicked, this,
            &CQLumetraStatusWindow::OnMinimizeButtonClicked);
    connect(m_pCloseButton, &QPushButton::clicked, this,
            &CQLumetraStatusWindow::OnCloseButtonClicked);
    connect(CQVRStatusController::Instance(),
            &CQVRStatusController::SIG_VREvent_UserInterfaceSectionSettingChanged, m_pPinButton,
            &CQLumetraStatusPinButton::externalUpdate);
    // The window is up before the runtime is, and the setting reads false without it.
    connect(CQVRController::Instance(), &CQVRController::SIG_VRInitSuccess, m_pPinButton,
            &CQLumetraStatusPinButton::externalUpdate);
    connect(CQVRController::Instance(), &CQVRController::SIG_VRInitFail, m_pPinButton,
            &CQLumetraStatusPinButton::externalUpdate);
    for (QPushButton* pButton :
         {static_cast<QPushButton*>(m_pPinButton), static_cast<QPushButton*>(m_pMinimizeButton),
          static_cast<QPushButton*>(m_pCloseButton)}) {
        // The style sheet has a say in the size hint, so the button is polished before it is
        // asked. UpdateLayout later reads these widths and does not work them out again.
        pButton->ensurePolished();
        pButton->resize(pButton->sizeHint());
    }
    for (const QKeySequence& keys :
         {k_headsetViewKeys, k_bugReporterKeys, k_baseStationTesterKeys}) {
        auto* pShortcut = new QShortcut(keys, this);
        // The keys work while this window is the active one. All three shortcuts share one slot,
        // which tells them apart by their key.
        pShortcut->setContext(Qt::WindowShortcut);
        connect(pShortcut, &QShortcut::activated, this,
                &CQLumetraStatusWindow::OnShortcutActivated);
        m_shortcuts.append(pShortcut);
    }
    m_pHeadsetView->setObjectName("HeadsetView");
    m_pHeadsetView->hide();
    using W = CQLumetraStatusWindowHeadsetViewWidget;
    connect(m_pHeadsetView, &W::SIG_UndockHeadsetViewClicked, this,
            &CQLumetraStatusWindow::OnUndockHeadsetViewClicked);
    connect(m_pHeadsetView, &W::SIG_FullscreenHeadsetViewClicked, this,
            &CQLumetraStatusWindow::OnFullscreenHeadsetViewClicked);
    connect(m_pHeadsetView, &W::SIG_CloseHeadsetViewClicked, this,
            &CQLumetraStatusWindow::OnCloseHeadsetViewClicked);
    CreateDeviceButtons();

    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            &CQLumetraStatusWindow::OnShowContextMenu);
    ShowDisplayState(m_nSystemState, {});
    CQVRStatusController* pController = CQVRStatusController::Instance();
    connect(pController, &CQVRStatusController::SIG_StatusChecked, this,
            &CQLumetraStatusWindow::OnStatusChecked);
    connect(pController, &CQVRStatusController::SIG_VREvent_ApplicationStateHasChanged, this,
            &CQLumetraStatusWindow::OnApplicationStateHasChanged);
    connect(pController, &CQVRStatusController::SIG_VREvent_PropertyChanged, this,
            &CQLumetraStatusWindow::OnPropertyChanged);
    connect(pController, &CQVRStatusController::SIG_VREvent_TrackedDeviceActivated, this,
            &CQLumetraStatusWindow::OnTrackedDeviceActivated);
    // A tracking-system event, whatever it says, is worth one check of the buttons.
    connect(pController, &CQVRStatusController::SIG_VREvent_Farspire_Event, this,
            [this](int, uint32_t) { OnStatusChecked(); });
    connect(pController, &CQVRStatusController::SIG_VREvent_Farspire_ResetEvents, this,
            &CQLumetraStatusWindow::OnStatusChecked);
    connect(pController, &CQVRStatusController::SIG_NewStatusObjectCreated, this,
            &CQLumetraStatusWindow::OnNewStatusObjectCreated);
    CQBaseStationController* pBaseStations = CQBaseStationController::Instance();
    connect(pBaseStations, &CQBaseStationController::SIG_BaseStationPowerManagementStatusUpdate,
            this, &CQLumetraStatusWindow::OnBaseStationPowerManagementStatusUpdate);
    connect(pBaseStations, &CQBaseStationController::SIG_BaseStationPowerManagementDone, this,
            &CQLumetraStatusWindow::OnBaseStationPowerManagementDone);
    connect(CQVRController::Instance(), &CQVRController::SIG_QuarnConnectFinished, this,
            &CQLumetraStatusWindow::OnQuarnConnectFinished);
    UpdateBaseStationLabelVisibility();
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            &CQLumetraStatusWindow::OnQtApplicationStateChanged);

    QSettings settings;
    // The stored flag says visible from here on, until a hide asked for by the program clears it
    // in hideEvent.
    settings.setValue(k_pchVisibleKey, true);
    if (const QByteArray geometry = settings.value(k_pchGeometryKey).toByteArray();
        !geometry.isEmpty()) {
        // The position is what lasts from this; UpdateLayout takes the size from the content.
        restoreGeometry(geometry);
    }
}

// The same menu opens as the context menu wherever no device button lies under the pointer.
void CQLumetraStatusWindow::SetMainMenu(QMenu* pMenu) {
    m_pMenuButton->setMenu(pMenu);
}

void CQLumetraStatusWindow::OnQuarnConnectFinished(bool bSuccess) {
    if (!bSuccess)
        return;
    // The text is set anew once the runtime has answered, and the layout follows because the
    // button's width may differ.
    UpdateStatusMenuButtonText(m_pMenuButton);
    UpdateLayout();
}

void CQLumetraStatusWindow::SetSystemTrayIcon(QSystemTrayIcon* pTrayIcon) {
    // Without this a replaced tray icon would go on toggling the window. Connections of the icon
    // to other objects are left alone.
    if (m_pTrayIcon)
        disconnect(m_pTrayIcon, nullptr, this, nullptr);
    m_pTrayIcon = pTrayIcon;
    if (m_pTrayIcon)
        connect(m_pTrayIcon, &QSystemTrayIcon::activated, this,
                &CQLumetraStatusWindow::OnSystemTrayIconActivated);
}

void CQLumetraStatusWindow::OnSystemTrayIconActivated(QSystemTrayIcon::ActivationReason eReason) {
    if (eReason != QSystemTrayIcon::Trigger && eReason != QSystemTrayIcon::DoubleClick)
        return;
    // A single click toggles: it hides a window that is up and brings back one that is hidden or
    // minimised. A double click shows the window in either case, so a single click reported just
    // before it cannot leave the window hidden.
    if (isVisible() && !isMinimized() && eReason == QSystemTrayIcon::Trigger)
        hide();
    else
        ShowInFront();
}

// Clears the minimised, maximised and full-screen states alike, but neither raises nor activates
// the window.
void CQLumetraStatusWindow::RestoreWindow() {
    show();
    setWindowState(Qt::WindowNoState);
}

void CQLumetraStatusWindow::OnShowContextMenu(const QPoint& position) {
    if (m_pHub && !m_pHub->IsContextMenuAllowed())
        return;
    // A device button under the pointer takes the request even when it has no menu to offer; the
    // main menu opens only where there is no such button.
    if (CQLumetraStatusButton* pButton = ButtonAt(position)) {
        if (QMenu* pMenu = pButton->BuildContextMenu())
            pMenu->exec(mapToGlobal(position));
    } else if (QMenu* pMenu = m_pMenuButton->menu()) {
        pMenu->exec(QCursor::pos());
    }
}

void CQLumetraStatusWindow::OnDesktopStylesheetHasChanged() {
    qDebug("CQLumetraStatusWindow::OnDesktopStylesheetHasChanged");
    QStyle* pStyle = QApplication::style();
    // A new sheet can change fonts and paddings, so the layout is worked out after the polish and
    // not before it.
    pStyle->unpolish(qApp);
    pStyle->polish(qApp);
    UpdateLayout();
    repaint();
}

// Takes screen coordinates, whereas OnShowContextMenu, like Qt's signal, works in those of the
// window.
void CQLumetraStatusWindow::ShowContextMenuAt(const QPoint& screenPosition) {
    OnShowContextMenu(mapFromGlobal(screenPosition));
}

// Searches the buttons bound to a device slot, so a click on a placeholder that still waits for
// its device finds none. The point is mapped for each button because the buttons sit inside the
// container, not directly in the window.
CQLumetraStatusButton* CQLumetraStatusWindow::ButtonAt(const QPoint& position) const {
    for (CQLumetraStatusButton* pButton : m_deviceButtons) {
        if (pButton && pButton->isVisible() &&
            pButton->rect().contains(pButton->mapFrom(this, position)))
            return pButton;
    }
    return nullptr;
}

void CQLumetraStatusWindow::OnCloseButtonClicked() {
    if (m_pHub)
        m_pHub->RequestSystemShutdown();
}

void CQLumetraStatusWindow::closeEvent(QCloseEvent* pEvent) {
    // The application's own quit closes its windows, and the window lets it go.
    if (!pEvent->spontaneous()) {
        pEvent->accept();
        return;
    }
    // Closed by the user, the window stays: closing it asks for the system's shutdown.
    pEvent->ignore();
    // In the states that hide the close button, a close that comes from the window manager does
    // nothing either.
    if (!m_pCloseButton->isVisible())
        return;
    // Restored first, so that the window is up by the time the hub handles the request.
    if (isMinimized())
        showNormal();
    if (m_pHub)
        m_pHub->RequestSystemShutdown();
}

// sender() tells which shortcut fired, so this has to be reached through a signal; called outside
// one it finds no sender and returns.
void CQLumetraStatusWindow::OnShortcutActivated() {
    const auto* pShortcut = qobject_cast<const QShortcut*>(sender());
    if (!pShortcut || !m_pHub)
        return;
    if (pShortcut->key() == k_headsetViewKeys)
        m_pHub->ToggleHeadsetView();
    else if (pShortcut->key() == k_bugReporterKeys)
        m_pHub->ShowBugReporter();
    else if (pShortcut->key() == k_baseStationTesterKeys)
        m_pHub->ShowBaseStationTester();
}

void CQLumetraStatusWindow::OnQtApplicationStateChanged(Qt::ApplicationState eState) {
    if (eState != Qt::ApplicationActive)
        return;
    // Activating another window of the application raises this one as well, and the floating
    // frames are brought in line with it.
    raise();
    UpdateStatusFramesVisibility();
}

void CQLumetraStatusWindow::OnMinimizeButtonClicked() {
    // Adds the minimised bit and keeps the others, so that restoring leads back to the state from
    // before.
    setWindowState(windowState() | Qt::WindowMinimized);
}

void CQLumetraStatusWindow::ShowPopover(QWidget* pButton) {
    m_pPopover->ShowForButton(this, pButton, 0);
}

void CQLumetraStatusWindow::HidePopover() {
    m_pPopover->Leave();
}

bool CQLumetraStatusWindow::IsInHidingState() const {
    return std::ranges::find(k_rHidingStates, m_nSystemState) != std::end(k_rHidingStates);
}

// Either the state or the hub can hold the frames back; without a hub the state alone decides.
bool CQLumetraStatusWindow::AreFramesHeld() const {
    return IsInHidingState() || (m_pHub && m_pHub->HoldsStatusFrames());
}

// The central refresh, reached from check signals, tracking events and ShowDisplayState. The
// system button is updated when a refresh was asked for or its snapshot differs from the last one;
// each known device updates its button or is given one. Label, frames and popover are left alone
// when none of that reports a change.
void CQLumetraStatusWindow::OnStatusChecked() {
    CQVRStatusController* pController = CQVRStatusController::Instance();
    // Taken once and kept, because the one answer has to serve the system button and the device
    // buttons alike.
    const bool bRefresh = pController->TakeStatusRefreshRequest();
    bool bChanged = false;
    if (const CQVRSystemStatus* pSystem = pController->GetSystemStatus()) {
        const StatusSnapshot_t snapshot{
            .nVRState = pSystem->GetVRState(),
            .nStateDetail = pSystem->GetStateDetail(),
            .nStateCode = pSystem->GetStateCode(),
            .nChaperoneState = pSystem->GetChaperoneState(),
            .nFarspireEvent = static_cast<int>(pSystem->GetFarspireEvent()),
            .ulDismissableWarnings = pController->GetActiveDismissableWarningMask(),
        };
        if (bRefresh || snapshot != m_snapshot) {
            m_pSystemButton->UpdateState(true, bRefresh);
            bChanged = true;
        }
        // Stored after the comparison; stored before it, no difference would ever be found.
        m_snapshot = snapshot;
    }
    int nUpdated = 0;
    for (int nIndex = 0; nIndex < k_nDeviceSlots; ++nIndex) {
        // A slot without a status object keeps the button that it has, and gets none if it is
        // empty.
        if (!pController->GetTrackedObjectStatus(nIndex))
            continue;
        // This is how a device that turns up later enters the row: its slot is still empty at the
        // next check, and a button is assigned then.
        const bool bUpdated = m_deviceButtons[nIndex]
                                  ? m_deviceButtons[nIndex]->UpdateState(false, bRefresh)
                                  : AssignDeviceButton(nIndex, false);
        nUpdated += bUpdated ? 1 : 0;
    }
    // Label and frames are built from the buttons' states, so they come after the loop that brings
    // those up to date.
    if (nUpdated > 0 || bChanged) {
        UpdateStatusLabel();
        OnUpdateStatusAlertAndDismissableWarning();
        m_pPopover->Reposition();
    }
}

// Picks the buttons in the given state that also carry an error code; one in that state with code
// 0 is left out. The system button comes first and the devices follow by slot, and the alert
// receives them in that order.
QList<CQLumetraStatusButton*> CQLumetraStatusWindow::CollectButtonsInState(int nVRState) const {
    QList<CQLumetraStatusButton*> buttons;
    const auto keep = [&](CQLumetraStatusButton* pButton) {
        if (pButton && pButton->GetState() == nVRState && pButton->GetStatusError() != 0)
            buttons.append(pButton);
    };
    keep(m_pSystemButton);
    // Without its server a device has no state of its own: the system's entry says it all.
    if (m_pSystemButton && m_pSystemButton->GetStatusError() == Error_TrackHubNotRunning)
        return buttons;
    for (CQLumetraStatusButton* pButton : m_deviceButtons)
        keep(pButton);
    return buttons;
}

// Thins out the list in place. One suppressed code is enough to drop a button, be it the status
// error or the init error.
void CQLumetraStatusWindow::RemoveSuppressedButtons(QList<CQLumetraStatusButton*>& buttons) {
    const CQVRStatusController* pController = CQVRStatusController::Instance();
    if (!pController->HasSuppressedWarnings())
        return;
    buttons.removeIf([&](const CQLumetraStatusButton* pButton) {
        return pController->IsWarningSuppressed(pButton->GetStatusError()) ||
               pController->IsWarningSuppressed(pButton->GetInitError());
    });
}

// Turns the system state into the one to display, the first match winning. An unknown headset
// gives the welcome state, and room setup during the first setup gives the waiting state. Not
// ready with nothing but suppressed errors reads as ready, and ready without a scene application
// has a variant of its own. The result is for display; m_nSystemState is not changed.
int CQLumetraStatusWindow::GetDisplayState() const {
    const int nState = m_pHub ? m_pHub->GetSystemState() : m_nSystemState;
    const CQVRController* pRuntime = CQVRController::Instance();
    // A headset that was not found but whose model is remembered has been here before, so the
    // usual state is shown then and not the welcome.
    if ((nState == LumetraSystemState_NotReady || nState == LumetraSystemState_Connecting ||
         nState == LumetraSystemState_Startup) &&
        pRuntime->GetCurrentInitError() == vr::VRInitError_Init_HmdNotFound &&
        pRuntime->GetLastKnownHmdModel().isEmpty()) {
        return LumetraSystemState_PseudoState_Welcome;
    }
    if (nState == LumetraSystemState_NotReady) {
        if (m_pHub && m_pHub->IsFirstSetup() && m_pHub->IsRoomSetupRunning())
            return LumetraSystemState_PseudoState_Waiting;
        // With two devices not ready and both codes suppressed, the list empties and the state
        // reads as Ready; one code that is not suppressed keeps it at NotReady. The list is a
        // copy, so the device slots are not touched.
        if (CQVRStatusController::Instance()->HasSuppressedWarnings()) {
            QList<CQLumetraStatusButton*> notReady = CollectButtonsInState(vr::VRState_NotReady);
            RemoveSuppressedButtons(notReady);
            if (notReady.isEmpty())
                return LumetraSystemState_Ready;
        }
    }
    if (HasSceneFocusApplication())
        return nState;
    return nState == LumetraSystemState_Ready ? LumetraSystemState_PseudoState_ReadyWithNoApp
                                              : nState;
}

void CQLumetraStatusWindow::UpdateStatusLabel() {
    const int nDisplayState = GetDisplayState();
    m_pStateLabel->setText(m_pHub ? m_pHub->GetStateText(nDisplayState) : m_sSystemStateText);
    // Sets each property, true for the matching state and false for the others, so that the look
    // of the previous state does not linger. A display state missing from the table leaves them
    // all false.
    for (const StateProperty_t& property : k_stateProperties)
        m_pStateLabel->setProperty(property.pchName, property.nState == nDisplayState);
    Repolish(m_pStateLabel);
}

void CQLumetraStatusWindow::OnApplicationStateHasChanged() {
    UpdateStatusLabel();
    UpdateApplicationLabel();
}

void CQLumetraStatusWindow::OnTrackedDeviceActivated(vr::TrackedDeviceIndex_t unDevice) {
    // A device has its class before its driver has named its pictures: a button bound in between
    // loaded the runtime's defaults, and takes the driver's once the device is active.
    if (CQLumetraStatusButton* pButton = GetDeviceButton(static_cast<int>(unDevice))) {
        pButton->LoadIcons();
        // The driver's pictures may differ in size from the defaults, so the row is set out again.
        LayOutButtons();
    }
}

// Of the property changes, just the one about firmware updates matters here. A device without a
// status object is passed over; AssignDeviceButton makes the same check when it handles the
// device.
void CQLumetraStatusWindow::OnPropertyChanged(vr::TrackedDeviceIndex_t unDevice,
                                              vr::ETrackedDeviceProperty eProperty) {
    if (eProperty != vr::Prop_Firmware_UpdateAvailable_Bool)
        return;
    if (CQVRTrackedObjectStatus* pStatus =
            CQVRStatusController::Instance()->GetTrackedObjectStatus(static_cast<int>(unDevice)))
        pStatus->RecheckFirmwareUpdate();
}

// The wake at startup goes through SetWakingBaseStations, which also tells the overlay and the
// runtime's paths; the other kinds change only the label. In both cases
// m_bBaseStationMessageActive puts the base stations' line in the place of the application's line
// until it is cleared.
void CQLumetraStatusWindow::OnBaseStationPowerManagementStatusUpdate(
    EPowerManagementStatusUpdate_t eStatusUpdate) {
    switch (eStatusUpdate) {
    case PowerManagementStatusUpdate_StartupWake:
        // The startup message waits for the first station to appear; once one has been seen it is
        // not put up at all.
        if (!m_bBaseStationSeen)
            SetWakingBaseStations(true);
        return;
    case PowerManagementStatusUpdate_ShutdownStandby:
    case PowerManagementStatusUpdate_InactivityStandby:
        m_pBaseStationLabel->setText(tr("Monitor_PuttingBaseStationsInStandby"));
        break;
    case PowerManagementStatusUpdate_ActivityWake:
        m_pBaseStationLabel->setText(tr("Monitor_WakingBaseStations"));
        break;
    default:
        return;
    }
    m_bLabelsEnabled = true;
    m_bBaseStationMessageActive = true;
    UpdateBaseStationLabelVisibility();
}

void CQLumetraStatusWindow::OnBaseStationPowerManagementDone() {
    if (IsHostShuttingDown() || IsHostPaused()) {
        m_pBaseStationLabel->clear();
        return;
    }
    // Without an active message there is nothing to take down, so no timer starts. The window is
    // the timer's context, which cancels the call if the window goes first.
    if (m_bBaseStationMessageActive)
        QTimer::singleShot(k_nBaseStationMessageMs, this,
                           &CQLumetraStatusWindow::OnBaseStationPowerManagementDoneTimeout);
}

void CQLumetraStatusWindow::OnBaseStationPowerManagementDoneTimeout() {
    // Asked again because the host may have paused or begun its shutdown, or the message may have
    // gone, while the timer ran.
    if (IsHostShuttingDown() || IsHostPaused() || !m_bBaseStationMessageActive)
        return;
    m_bBaseStationMessageActive = false;
    UpdateBaseStationLabelVisibility();
}

// The first base station to get a status object ends the startup message at once, without the five
// seconds that the other messages stay. Devices of other classes do not count.
void CQLumetraStatusWindow::OnNewStatusObjectCreated(int nDeviceIndex) {
    vr::IVRSystem* pSystem = vr::VRSystem();
    if (!pSystem || pSystem->GetTrackedDeviceClass(static_cast<vr::TrackedDeviceIndex_t>(
                        nDeviceIndex)) != vr::TrackedDeviceClass_TrackingReference)
        return;
    m_bBaseStationSeen = true;
    SetWakingBaseStations(false);
}

// Makes the waking known in three places: the label, a JSON message to the overlay, and a boolean
// among the system's paths. The last two are left out when their interface cannot be had, so the
// label works without a runtime.
void CQLumetraStatusWindow::SetWakingBaseStations(bool bWaking) {
    if (bWaking)
        m_pBaseStationLabel->setText(tr("Monitor_WakingBaseStations"));
    m_bBaseStationMessageActive = bWaking;
    UpdateBaseStationLabelVisibility();
    if (auto* pInternal = static_cast<vr::IAppCoreInternal*>(
            vr::VR_GetGenericInterface(vr::IAppCoreInternal_Version, nullptr))) {
        Json::Value message;
        message["type"] = "waking_base_stations_state_changed";
        message["waking_base_stations"] = bWaking;
        pInternal->SendWebMessageJson(k_pchBaseStationOverlay, message);
    }
    vr::IVRPaths* pPaths = vr::VRPaths();
    if (!pPaths)
        return;
    // The handle is asked for once and kept for the life of the process. 0 means that there is
    // none yet, so the next call asks again.
    static vr::PathHandle_t s_ulWakingPath = 0;
    if (s_ulWakingPath == 0)
        pPaths->StringToHandle(&s_ulWakingPath, k_pchWakingBaseStationsPath);
    vr::PathBatchWrite_t write{};
    write.ulPath = s_ulWakingPath;
    write.eWriteType = vr::PropertyWrite_Set;
    // The buffer is the parameter itself, which is gone once this method returns.
    write.pBuffer = &bWaking;
    write.unBufferSize = sizeof(bWaking);
    write.unTag = vr::k_unBoolPropertyTag;
    pPaths->WritePathBatch(k_ulSystemPaths, &write, 1);
}

// The two labels share one place in the layout, so at most one may show: with labels enabled the
// message flag picks which, and otherwise both are hidden.
void CQLumetraStatusWindow::UpdateBaseStationLabelVisibility() {
    m_pApplicationLabel->setVisible(m_bLabelsEnabled && !m_bBaseStationMessageActive);
    m_pBaseStationLabel->setVisible(m_bLabelsEnabled && m_bBaseStationMessageActive);
    UpdateLayout();
}

// Builds the line in two steps: first the name of the application that starts, quits or holds the
// scene, then the hub's text for the display state, where %1 stands for that name. With no hub the
// line is empty, and a text without %1 is shown as it is.
void CQLumetraStatusWindow::UpdateApplicationLabel() {
    constexpr uint32_t k_unKeySize = 128;
    constexpr uint32_t k_unNameSize = 1024;
    QString sName;
    bool bStarting = false;
    bool bQuitting = false;
    if (auto* pApplications = static_cast<vr::IVRApplications*>(
            vr::VR_GetGenericInterface(vr::IVRApplications_Version, nullptr))) {
        const vr::EVRSceneApplicationState eState = pApplications->GetSceneApplicationState();
        bStarting = eState == vr::EVRSceneApplicationState_Starting;
        bQuitting = eState == vr::EVRSceneApplicationState_Quitting;
        auto* pSceneMixer = static_cast<vr::ISceneMixer*>(
            vr::VR_GetGenericInterface(vr::ISceneMixer_Version, nullptr));
        // While one starts or quits, the line names that one, whoever holds the scene.
        char rchKey[k_unKeySize] = {};
        // Without a scene mixer the process id is 0. When the lookup fails the name stays empty,
        // and the line is still written.
        const vr::EVRApplicationError eError =
            bStarting || bQuitting
                ? pApplications->GetStartingApplicationKey(rchKey, k_unKeySize)
                : pApplications->GetApplicationKeyForProcess(
                      pSceneMixer ? pSceneMixer->GetSceneFocusProcessId() : 0, rchKey, k_unKeySize);
        char rchName[k_unNameSize] = {};
        vr::EVRApplicationError eNameError = vr::VRApplicationError_None;
        if (eError == vr::VRApplicationError_None) {
            pApplications->GetApplicationStringProperty(
                rchKey, vr::VRApplicationProperty_Name_String, rchName, k_unNameSize, &eNameError);
            if (eNameError == vr::VRApplicationError_None)
                sName = QString::fromUtf8(rchName);
        }
    }
    // For an application called Demo that is starting, the insert is the translated word, a space
    // and "Demo"; for one that runs it is "Demo" alone.
    const QString sApplication = bStarting   ? QString("%1 %2").arg(tr("Status_Starting"), sName)
                                 : bQuitting ? QString("%1 %2").arg(tr("Status_Quitting"), sName)
                                             : sName;
    QString sTemplate = m_pHub ? m_pHub->GetStateApplicationText(GetDisplayState()) : QString();
    // QString::arg complains about a text without a place marker, so it is called only when there
    // is one.
    if (sTemplate.contains(QLatin1String("%1")))
        sTemplate = sTemplate.arg(sApplication);
    m_pApplicationLabel->setText(sTemplate);
    Repolish(m_pApplicationLabel);
    UpdateLayout();
}

// Works in a fixed order for the two frames: decide, fill or clear, place, show. The alert goes
// first because the warnings are placed next to it when both are up.
void CQLumetraStatusWindow::OnUpdateStatusAlertAndDismissableWarning() {
    CQVRStatusController* pController = CQVRStatusController::Instance();
    QList<CQLumetraStatusButton*> notReady = CollectButtonsInState(vr::VRState_NotReady);
    // Decided before the suppressed buttons are taken out. A suppressed error therefore still
    // selects the warnings that go with alerts, even if the alert itself ends up without entries.
    const bool bAlertWanted = !notReady.isEmpty();
    const bool bDismissableWanted = bAlertWanted
                                        ? pController->HasActiveDismissableWarningsShownWithAlerts()
                                        : pController->HasActiveDismissableWarnings();
    const bool bAlertsAllowed = !AreFramesHeld() && (!m_pHub || m_pHub->AreStatusAlertsAllowed());
    // The welcome state keeps the alert down but leaves the warnings alone.
    const bool bAlertShown = bAlertWanted && bAlertsAllowed &&
                             GetDisplayState() != LumetraSystemState_PseudoState_Welcome;
    const bool bShown = bDismissableWanted && bAlertsAllowed &&
                        (!m_pHub || m_pHub->AreDismissableWarningsEnabled());
    if (!bAlertShown && m_pStatusAlert->isVisible())
        m_pStatusAlert->ClearEntries();
    RemoveSuppressedButtons(notReady);
    if (bAlertShown)
        m_pStatusAlert->SetEntries(this, notReady, m_pHub && m_pHub->IsRoomSetupRunning());
    if (!bShown) {
        if (m_pDismissableWarning->isVisible())
            m_pDismissableWarning->ClearEntries();
    } else {
        m_pDismissableWarning->Rebuild(this, bAlertShown);
    }
    if (bAlertShown && m_pStatusAlert->HasEntries()) {
        PositionStatusAlert();
        UpdateStatusFramesVisibility();
        // Placed a second time, now with the geometry that the frame has once it is shown.
        PositionStatusAlert();
        m_pStatusAlert->raise();
        // Raised after the frame, the window ends up on top where the two overlap.
        raise();
    }
    const bool bPlaced = bShown && m_pDismissableWarning->HasEntries();
    // Placed before it shows: a frame that was never moved would first show wherever the window
    // manager puts new windows, and a click there would miss its Dismiss button.
    if (bPlaced)
        PositionDismissableWarning();
    // Outside the branch on purpose: a frame that was just cleared, with nothing to place, needs
    // its visibility updated as well.
    UpdateStatusFramesVisibility();
    if (bPlaced) {
        PositionDismissableWarning();
        m_pDismissableWarning->raise();
        raise();
        UpdateStatusFramesVisibility();
    }
}

void CQLumetraStatusWindow::UpdateStatusFramesVisibility() {
    // Qt still calls a minimised window visible, so both have to be asked.
    const bool bWindowVisible = isVisible() && !isMinimized();
    m_pStatusAlert->UpdateVisibility(bWindowVisible);
    m_pDismissableWarning->UpdateVisibility(bWindowVisible);
}

// A window that is minimised or hidden offers no place to stand beside, so that fact is passed on
// together with the tray icon.
void CQLumetraStatusWindow::PositionStatusAlert() {
    PositionStatusFrame(m_pStatusAlert, frameGeometry(), m_nStatusAlertDistance,
                        isMinimized() || !isVisible(), m_pTrayIcon);
}

void CQLumetraStatusWindow::PositionDismissableWarning() {
    // Beside the alert when that shows, so that the two never cover each other.
    QRect anchor = frameGeometry();
    if (m_pStatusAlert->isVisible())
        anchor = anchor.united(m_pStatusAlert->frameGeometry());
    PositionStatusFrame(m_pDismissableWarning, anchor, m_nStatusAlertDistance,
                        isMinimized() || !isVisible(), m_pTrayIcon);
}

// Takes effect on the window as it is now. Turned on, it hides a minimised window and shows one
// that is not minimised. Turned off, it brings a hidden window back, since being hidden is the
// tray's form of being minimised.
void CQLumetraStatusWindow::SetMinimizeToTray(bool bMinimizeToTray) {
    m_bMinimizeToTray = bMinimizeToTray;
    if (bMinimizeToTray) {
        if (isMinimized())
            hide();
        else
            show();
    } else if (isHidden()) {
        showNormal();
    }
}

void CQLumetraStatusWindow::SetAlwaysOnTop(bool bAlwaysOnTop) {
    // Stored before the early return below, so that a later ReassertTopmost can still apply the
    // wish to the window once the popup or dialog is gone.
    m_bAlwaysOnTop = bAlwaysOnTop;
    // While the user is busy with a popup or a dialog, nothing moves in front of it.
    if (IsDesktopCompositionEnabled() &&
        (QApplication::activePopupWidget() || QApplication::activeModalWidget()))
        return;
    ApplyStacking();
    // The floating frames stay with the window, on top or not.
    const bool bWindowVisible = isVisible() && !isMinimized();
    m_pDismissableWarning->SetStaysOnTop(bAlwaysOnTop, bWindowVisible);
    m_pStatusAlert->SetStaysOnTop(bAlwaysOnTop, bWindowVisible);
}

void CQLumetraStatusWindow::ReassertTopmost() {
    ApplyStacking();
}

void CQLumetraStatusWindow::ApplyStacking() {
    if (!IsDesktopCompositionEnabled()) {
        LogInfo("[System] Aero is disabled at this time, so the status window can not be always "
                "on top.\n");
        return;
    }
    // A topmost window would cover the popup or dialog that the user is busy with.
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget())
        return;
    // The flag is right already, so raising is enough; the window need not be hidden and shown
    // again.
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == m_bAlwaysOnTop) {
        if (m_bAlwaysOnTop && isVisible())
            raise();
        return;
    }
    // Changing a flag hides a shown window.
    const bool bWasVisible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, m_bAlwaysOnTop);
    // A window that was hidden before the change stays hidden.
    if (bWasVisible)
        show();
}

// Raises the window and brings its frames in line, but leaves the keyboard focus where it is,
// unlike ShowInFront.
void CQLumetraStatusWindow::RaiseAndActivate() {
    raise();
    UpdateStatusFramesVisibility();
}

void CQLumetraStatusWindow::ShowInFront() {
    // Placed before the display server has the window at all: a move between its making and its
    // showing may reach the window manager after it has placed the window, which then stays where
    // the manager put it while the toolkit goes on taking it for where it was moved.
    if (std::exchange(m_bCenterOnNextShow, false)) {
        CenterHorizontally();
        // moveEvent stores the position of a visible window only, so the centred one is stored
        // here.
        StoreGeometry();
    }
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    // WA_ShowWithoutActivating keeps a plain show from taking the focus, so it is asked for here.
    activateWindow();
    UpdateStatusFramesVisibility();
}

// Takes over a new system state. The labels' texts come first, then the visibility of the
// controls, then the frames or a full status check. The layout comes last, when it is settled
// which children show and how large they are.
void CQLumetraStatusWindow::ShowDisplayState(int nState, const QString& sText) {
    m_nSystemState = nState;
    m_sSystemStateText = sText;
    UpdateStatusLabel();
    UpdateApplicationLabel();
    // Back from a pause, the devices get their buttons afresh from the next checks.
    if (nState == LumetraSystemState_UnpauseRequested)
        ResetDeviceButtons();
    // UnpauseRequested is itself a hiding state, so the slots emptied just above are not filled
    // again by this call but by a later check.
    const bool bHiding = IsInHidingState();
    for (QWidget* pControl : std::initializer_list<QWidget*>{
             m_pContainer, m_pMenuButton, m_pCloseButton, m_pMinimizeButton, m_pPinButton}) {
        pControl->setVisible(!bHiding);
    }
    // The base-station message flag is left alone, so a message that is still active shows again
    // when the labels come back.
    m_bLabelsEnabled = !bHiding;
    UpdateBaseStationLabelVisibility();
    if (bHiding) {
        m_pPopover->Leave();
        // AreFramesHeld is true by now, so this call clears whatever the frames were showing.
        OnUpdateStatusAlertAndDismissableWarning();
    } else {
        OnStatusChecked();
    }
    UpdateLayout();
}

void CQLumetraStatusWindow::SetHub(IStatusWindowHub* pHub) {
    // From here on the state label uses the hub's state and text; with a null hub it goes back to
    // those that ShowDisplayState stored.
    m_pHub = pHub;
    UpdateStatusLabel();
}

// Device buttons.

void CQLumetraStatusWindow::CreateDeviceButtons() {
    // The placeholders are made once and reused: a headset, two controllers, two base stations.
    // Devices take them before further buttons are made, so the usual set keeps its places in the
    // row.
    m_pHeadsetPlaceholder = new CQHMDStatusButton(m_pContainer, this);
    m_pHeadsetPlaceholder->setText(tr("Status_HMD"));
    for (CQLumetraStatusButton*& pButton : m_controllerPlaceholders) {
        pButton = new CQLumetraStatusButton(m_pContainer, this, k_nClassController);
        pButton->setText(tr("Status_Controller"));
    }
    for (CQLumetraStatusButton*& pButton : m_baseStationPlaceholders) {
        pButton = new CQLumetraStatusButton(m_pContainer, this, k_nClassBaseStation);
        pButton->setText(tr("Status_Base"));
    }
    for (CQLumetraStatusButton* pButton :
         {static_cast<CQLumetraStatusButton*>(m_pHeadsetPlaceholder), m_controllerPlaceholders[0],
          m_controllerPlaceholders[1], m_baseStationPlaceholders[0],
          m_baseStationPlaceholders[1]}) {
        pButton->setProperty("model", "unknown");
        m_pContainer->AddButton(pButton);
        // In the row from the start but hidden, until a device takes it or the headset says that
        // one is expected.
        pButton->setVisible(false);
        pButton->ensurePolished();
    }
    LayOutButtons();
}

// The container has to go first, because the window's layout reads the width and height that it
// arrives at.
void CQLumetraStatusWindow::LayOutButtons() {
    m_pContainer->UpdateLayout();
    UpdateLayout();
}

// An index outside the slots, -1 included, gives null, so a device index straight from an event
// can be passed in.
CQLumetraStatusButton* CQLumetraStatusWindow::GetDeviceButton(int nIndex) const {
    return nIndex >= 0 && nIndex < k_nDeviceSlots ? m_deviceButtons[nIndex] : nullptr;
}

// Gives the slot its button according to the device's class. A headset, controller or base station
// takes a free placeholder and gets a button of its own when there is none; a tracker gets its own
// straight away, and other classes get none. The result is the button's answer on whether it was
// updated, which OnStatusChecked counts.
bool CQLumetraStatusWindow::AssignDeviceButton(int nIndex, bool bChanged) {
    CQVRTrackedObjectStatus* pStatus =
        CQVRStatusController::Instance()->GetTrackedObjectStatus(nIndex);
    if (!pStatus)
        return false;
    bool bUpdated = false;
    switch (pStatus->GetDeviceClass()) {
    case k_nClassHeadset:
        // A failed BindPlaceholderButton leaves this value as it is, so another placeholder can be
        // tried with it.
        bUpdated = bChanged;
        if (!BindPlaceholderButton(nIndex, m_pHeadsetPlaceholder, bUpdated))
            bUpdated = CreateDeviceButton(nIndex, tr("Status_HMD"), k_nClassHeadset, bChanged);
        // The expected numbers of controllers and stations are properties of the headset, so they
        // are read when a headset is assigned.
        ShowExpectedPlaceholders();
        break;
    case k_nClassController: {
        int32_t nError = 0;
        const int32_t nRole = pStatus->GetInt32Property(vr::Prop_ControllerRoleHint_Int32, &nError);
        bUpdated = bChanged;
        bool bBound = false;
        if (nRole != k_nRoleOptOut) {
            // Placeholder 1 is for the right hand and 0 for everything else, with the other one to
            // fall back on. A second controller that also says right finds 1 taken and lands in 0.
            // A role that could not be read counts as not right.
            const size_t unPreferred = nError == 0 && nRole == k_nRoleRightHand ? 1 : 0;
            bBound =
                BindPlaceholderButton(nIndex, m_controllerPlaceholders[unPreferred], bUpdated) ||
                BindPlaceholderButton(nIndex, m_controllerPlaceholders[1 - unPreferred], bUpdated);
        }
        if (!bBound)
            bUpdated =
                CreateDeviceButton(nIndex, tr("Status_Controller"), k_nClassController, bChanged);
        break;
    }
    case k_nClassTracker:
        bUpdated =
            CreateDeviceButton(nIndex, tr("Status_Generic_Tracker"), k_nClassTracker, bChanged);
        break;
    case k_nClassBaseStation:
        bUpdated = bChanged;
        // The first station takes placeholder 0 and the second takes 1; a third fails on both and
        // gets a button of its own.
        if (!BindPlaceholderButton(nIndex, m_baseStationPlaceholders[0], bUpdated) &&
            !BindPlaceholderButton(nIndex, m_baseStationPlaceholders[1], bUpdated)) {
            bUpdated = CreateDeviceButton(nIndex, tr("Status_Base"), k_nClassBaseStation, bChanged);
        }
        break;
    default:
        break;
    }
    pStatus->RecheckFirmwareUpdate();
    return bUpdated;
}

void CQLumetraStatusWindow::ShowExpectedPlaceholders() {
    m_controllerPlaceholders[0]->LoadPlaceholderIcon(k_nClassController, 1);
    m_controllerPlaceholders[1]->LoadPlaceholderIcon(k_nClassController, 2);
    for (CQLumetraStatusButton* pButton : m_baseStationPlaceholders)
        pButton->LoadPlaceholderIcon(k_nClassBaseStation, 0);
    const CQVRStatusController* pController = CQVRStatusController::Instance();
    const int32_t nControllers = pController->GetInt32Property(
        vr::k_unTrackedDeviceIndex_Hmd, vr::Prop_ExpectedControllerCount_Int32);
    const int32_t nBaseStations = pController->GetInt32Property(
        vr::k_unTrackedDeviceIndex_Hmd, vr::Prop_ExpectedTrackingReferenceCount_Int32);
    // With one controller and two stations expected, the first round shows one of each and the
    // second only the other station. A low number does not hide a placeholder that shows already,
    // and a number above two shows no more than two.
    for (size_t i = 0; i < 2; ++i) {
        for (auto [pButton, nExpected] : {std::pair{m_controllerPlaceholders[i], nControllers},
                                          std::pair{m_baseStationPlaceholders[i], nBaseStations}}) {
            if (nExpected > static_cast<int32_t>(i)) {
                pButton->setVisible(true);
                pButton->ensurePolished();
            }
        }
    }
    LayOutButtons();
}

// Takes the placeholder for the slot if it is free, which a device index of -1 marks. On failure
// neither the button nor bChanged is touched. On success bChanged is handed to UpdateState and
// comes back as its answer.
bool CQLumetraStatusWindow::BindPlaceholderButton(int nIndex, CQLumetraStatusButton* pButton,
                                                  bool& bChanged) {
    if (!pButton || pButton->GetTrackedDeviceIndex() != -1)
        return false;
    pButton->setVisible(true);
    Repolish(pButton);
    // The index is set before the state and the icons are asked for, so that both run on a button
    // that knows its device.
    pButton->SetTrackedDeviceIndex(nIndex);
    bChanged = pButton->UpdateState(bChanged, false);
    m_deviceButtons[nIndex] = pButton;
    pButton->LoadIcons();
    LayOutButtons();
    return true;
}

// Makes a button for a device that took no placeholder. It is polished, bound and given its icons
// before it joins the container, so that the layout measures it in its finished form.
bool CQLumetraStatusWindow::CreateDeviceButton(int nIndex, const QString& sText, int nDeviceClass,
                                               bool bChanged) {
    auto* pButton = new CQLumetraStatusButton(this, this, nDeviceClass);
    pButton->ensurePolished();
    pButton->setText(sText);
    pButton->SetTrackedDeviceIndex(nIndex);
    const bool bUpdated = pButton->UpdateState(bChanged, false);
    m_deviceButtons[nIndex] = pButton;
    pButton->LoadIcons();
    m_bButtonsAdded = true;
    m_pContainer->AddButton(pButton);
    LayOutButtons();
    return bUpdated;
}

// Puts the row back to where it began: slots empty, extra buttons deleted, placeholders unbound
// and hidden. The status objects are not touched, so a later OnStatusChecked finds empty slots and
// assigns the buttons anew.
void CQLumetraStatusWindow::ResetDeviceButtons() {
    m_bButtonsAdded = false;
    const std::array<CQLumetraStatusButton*, 5> placeholders{
        m_pHeadsetPlaceholder, m_controllerPlaceholders[0], m_controllerPlaceholders[1],
        m_baseStationPlaceholders[0], m_baseStationPlaceholders[1]};
    // The container gives up its buttons first, so that it is not left holding one that is deleted
    // below.
    m_pContainer->ClearButtons();
    for (CQLumetraStatusButton*& pButton : m_deviceButtons) {
        if (!pButton)
            continue;
        // An index of -1 is what lets BindPlaceholderButton take a placeholder again.
        pButton->SetTrackedDeviceIndex(-1);
        if (std::ranges::find(placeholders, pButton) == placeholders.end())
            delete pButton;
        pButton = nullptr;
    }
    // Put back in the order in which they were created: headset, controllers, base stations.
    for (CQLumetraStatusButton* pPlaceholder : placeholders) {
        m_pContainer->AddButton(pPlaceholder);
        pPlaceholder->setVisible(false);
    }
    LayOutButtons();
}

void CQLumetraStatusWindow::SetHeadsetViewVisible(bool bVisible) {
    if (!m_pHeadsetView)
        return;
    m_pHeadsetView->setVisible(bVisible);
    UpdateLayout();
}

// The pointer is null at once, while the widget itself goes later from the event loop, so a click
// handler of its own can still finish. Whoever uses m_pHeadsetView afterwards has to check it for
// null, as UpdateLayout does.
void CQLumetraStatusWindow::DestroyHeadsetView() {
    if (m_pHeadsetView)
        std::exchange(m_pHeadsetView, nullptr)->deleteLater();
}

namespace {

/// The docked view's buttons keep its eye, and are remembered.
void AskForHeadsetView(bool bVisible, int nDisplayMode) {
    if (IStatusPanelHost* pHost = IStatusPanelHost::Get())
        pHost->SetHeadsetViewState(bVisible, nDisplayMode, pHost->GetHeadsetViewEyeMode(), true);
}

} // namespace

void CQLumetraStatusWindow::OnUndockHeadsetViewClicked() {
    AskForHeadsetView(true, 1);
}

void CQLumetraStatusWindow::OnFullscreenHeadsetViewClicked() {
    AskForHeadsetView(true, 2);
}

void CQLumetraStatusWindow::OnCloseHeadsetViewClicked() {
    AskForHeadsetView(false, 0);
}

// Sets the children out by hand from top to bottom. The width is settled first; then nY runs down
// the window and grows by the height of each row, with hidden parts adding nothing. Setting the
// size at the end leads into resizeEvent, which moves the floating frames along.
void CQLumetraStatusWindow::UpdateLayout() {
    const QMargins margins = contentsMargins();
    const int nLeft = margins.left();
    const int nTop = margins.top();
    int nWidth = 0;
    for (const QWidget* pButton : std::initializer_list<const QWidget*>{
             m_pPinButton, m_pMinimizeButton, m_pMenuButton, m_pCloseButton}) {
        nWidth += pButton->width();
    }
    m_pBaseStationLabel->adjustSize();
    // With title-bar buttons of 160 in all, a base-station line of 120 and a container of 300, the
    // content is 300 wide. The application's line has no say in this; it wraps instead.
    nWidth = std::max({nWidth, 0, m_pBaseStationLabel->width(), m_pContainer->width()});

    // The title bar's right-hand buttons stand at the content's edge, without the margin.
    m_pCloseButton->move(nWidth - m_pCloseButton->width(), nTop);
    m_pMinimizeButton->move(m_pCloseButton->x() - m_pMinimizeButton->width(), nTop);
    m_pPinButton->move(m_pMinimizeButton->x() - m_pPinButton->width(), nTop);
    m_pMenuButton->move(nLeft, nTop);
    m_pMenuButton->adjustSize();

    int nY = nTop + m_pMenuButton->height();
    m_pStateLabel->move(nLeft, nY);
    m_pStateLabel->setFixedWidth(nWidth);
    m_pStateLabel->adjustSize();
    nY += m_pStateLabel->height();
    m_pApplicationLabel->move(nLeft, nY);
    m_pBaseStationLabel->move(nLeft, nY);
    // The size hint of a label that wraps depends on its width limit, so the width is fixed before
    // the height is read.
    m_pApplicationLabel->setFixedWidth(nWidth - 2 * m_nWindowBorderVertical);
    m_pApplicationLabel->setFixedHeight(0);
    m_pApplicationLabel->setFixedHeight(
        m_pApplicationLabel->isVisibleTo(this) ? m_pApplicationLabel->sizeHint().height() : 0);
    // Both labels stand at the same place and at most one of them shows, so the larger height
    // counts and not the sum.
    nY += std::max(m_pApplicationLabel->height(),
                   m_pBaseStationLabel->isVisibleTo(this) ? m_pBaseStationLabel->height() : 0) +
          m_nWindowBorderVertical;
    m_pUpperDivider->move(nLeft + m_nWindowBorderVertical, nY);
    m_pUpperDivider->resize(nWidth - 2 * m_nWindowBorderVertical,
                            m_pUpperDivider->sizeHint().height());
    nY += m_pUpperDivider->height();
    m_pContainer->move(nLeft, nY);
    nY += m_pContainer->height();
    // isVisibleTo asks whether the child would show along with the window. isVisible is false for
    // the children of a hidden window, and a layout made then would leave this row out.
    if (m_pPerfGraph->isVisibleTo(this)) {
        m_pPerfGraph->move(nLeft, nY);
        m_pPerfGraph->resize(nWidth, m_pPerfGraph->sizeHint().height());
        nY += m_pPerfGraph->height();
    }
    if (m_pHeadsetView && m_pHeadsetView->isVisibleTo(this)) {
        // Stands when the view is cropped or its interface cannot be had.
        float flAspect = 2.0f;
        if (vr::IVRHeadsetView* pView = vr::VRHeadsetView();
            pView && !pView->GetHeadsetViewCropped())
            flAspect = pView->GetHeadsetViewAspectRatio();
        m_pHeadsetView->move(nLeft, nY);
        // A width of 600 at an aspect of 2.0 gives a height of 300. The lower limit keeps an
        // aspect of 0 from dividing by zero, and the added half rounds to the nearest pixel.
        m_pHeadsetView->resize(nWidth, int(float(nWidth) / std::max(flAspect, 0.01f) + 0.5f));
        nY += m_pHeadsetView->height();
    }

    // The top margin counts twice, as in the first row of the button container.
    const QSize size(nLeft + margins.right() + nWidth, nTop + margins.bottom() + nY);
    // An unchanged size is left alone, so that the events which a resize sets off do not lead
    // round in a circle.
    if (this->size() != size) {
        setFixedWidth(size.width());
        setFixedHeight(size.height());
        resize(size);
    }
    m_pStatusAlert->setFixedWidth(size.width());
    m_pDismissableWarning->setFixedWidth(size.width());
}

void CQLumetraStatusWindow::SetPerfGraphVisible(bool bVisible) {
    m_pPerfGraph->setVisible(bVisible);
    UpdateLayout();
}

bool CQLumetraStatusWindow::IsPerfGraphVisible() const {
    return m_pPerfGraph->isVisibleTo(this);
}

void CQLumetraStatusWindow::showEvent(QShowEvent* pEvent) {
    QWidget::showEvent(pEvent);
    // The native window comes into being with the first showing and can be replaced later, as when
    // a window flag changes, so the filter is installed for each new handle.
    if (QWindow* pWindow = windowHandle(); pWindow && pWindow != m_pWatchedWindow) {
        pWindow->installEventFilter(this);
        m_pWatchedWindow = pWindow;
    }
    QSettings().setValue(k_pchVisibleKey, true);
}

void CQLumetraStatusWindow::hideEvent(QHideEvent* pEvent) {
    QWidget::hideEvent(pEvent);
    // A hide that comes with the application's quit is no choice of the user's.
    if (!QCoreApplication::closingDown() && !pEvent->spontaneous())
        QSettings().setValue(k_pchVisibleKey, false);
}

void CQLumetraStatusWindow::changeEvent(QEvent* pEvent) {
    QWidget::changeEvent(pEvent);
    if (pEvent->type() != QEvent::WindowStateChange)
        return;
    if (isMinimized()) {
        // Without a tray icon on show, a hidden window would leave the user nothing to bring it
        // back with, so it then stays minimised in the ordinary way.
        if (m_bMinimizeToTray && m_pTrayIcon && m_pTrayIcon->isVisible())
            hide();
        m_pPopover->Leave();
    }
    // Minimised, the frames point at the tray; restored, they stand beside the window again.
    OnUpdateStatusAlertAndDismissableWarning();
}

void CQLumetraStatusWindow::moveEvent(QMoveEvent* pEvent) {
    QWidget::moveEvent(pEvent);
    // Moves made before the window shows, such as restoring its geometry, are not written back;
    // the frames follow regardless.
    RepositionStatusFrames();
    if (isVisible())
        StoreGeometry();
}

void CQLumetraStatusWindow::resizeEvent(QResizeEvent* pEvent) {
    QWidget::resizeEvent(pEvent);
    m_pStatusAlert->setFixedWidth(width());
    m_pDismissableWarning->setFixedWidth(width());
    // A window that grew, by a text that wraps to a line more, would cover its frames' tops.
    RepositionStatusFrames();
    if (isVisible())
        StoreGeometry();
    // The window sizes itself. A window manager that answers late hands it a size that it asked
    // for before, which would cut off the rows added since: it asks for its own size again.
    if (minimumSize() == maximumSize() && size() != minimumSize())
        QTimer::singleShot(0, this, &CQLumetraStatusWindow::ReassertLayoutSize);
}

// Checked again because the right size may have arrived while the timer waited. Equal minimum and
// maximum mark a size that UpdateLayout has fixed; until then there is nothing to insist on.
void CQLumetraStatusWindow::ReassertLayoutSize() {
    if (minimumSize() == maximumSize() && size() != minimumSize())
        resize(minimumSize());
}

bool CQLumetraStatusWindow::eventFilter(QObject* pWatched, QEvent* pEvent) {
    // What the toolkit painted while the window system still had the window at an older size is
    // lost where the window grew; each exposure paints the whole window anew.
    if (pWatched == windowHandle() && pEvent->type() == QEvent::Expose)
        update();
    // The filter only looks on: the event still goes to the native window unless the base class
    // stops it.
    return QFrame::eventFilter(pWatched, pEvent);
}

// Hidden frames are passed over, since they are placed before they show. The alert moves first
// because the warnings take their place from it.
void CQLumetraStatusWindow::RepositionStatusFrames() {
    if (m_pStatusAlert->isVisible())
        PositionStatusAlert();
    if (m_pDismissableWarning->isVisible())
        PositionDismissableWarning();
}

void CQLumetraStatusWindow::StoreGeometry() const {
    // The constructor hands this same data to restoreGeometry at the next start.
    QSettings().setValue(k_pchGeometryKey, saveGeometry());
}

void CQLumetraStatusWindow::CenterHorizontally() {
    const QScreen* pScreen = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!pScreen)
        return;
    const QRect available = pScreen->availableGeometry();
    // On a work area 1920 wide that begins at 0, a frame 400 wide lands at 760. The left edge is
    // added for screens that begin elsewhere, and the height on the screen is kept.
    move(available.left() + (available.width() - frameGeometry().width()) / 2, y());
}
