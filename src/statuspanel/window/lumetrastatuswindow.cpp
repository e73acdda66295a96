/*
 * Keeps the status window, its floating warning, its popover and the tray icon in step with the
 * system state and with whether the window is on screen. ShowDisplayState stores the state that
 * IsInHidingState tests, and OnUpdateStatusAlertAndDismissableWarning decides from it whether the
 * warning shows; that decision is made again after status checks and window state changes. Show,
 * hide, move and resize events write visibility and geometry to the settings, and the constructor
 * reads the geometry back. The constructor connects to the status controller's signals, so the
 * controller has to be available by then.
 */
#include "statuspanel/window/lumetrastatuswindow.h"

#include "statuspanel/window/desktopcomposition.h"
#include "statuspanel/window/statuswindowwidgets/statusdismissablewarning.h"
#include "statuspanel/window/statuswindowwidgets/statusframeplacement.h"
#include "statuspanel/window/statuswindowwidgets/statuspopover.h"
#include "statuspanel/window/statuswindowwidgets/statuspopoverhoverdetector.h"
#include "statuspanel/window/statuswindowwidgets/statuswindowlabels.h"
#include "statuspanel/window/statuswindowwidgets/titlebarbuttons.h"
#include "statuspanel/window/vrstatuscontroller.h"
#include "vrcore/log.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QVBoxLayout>

namespace {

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

// Set by the constructor and cleared by the destructor, so that Existing() does not return a
// window that is gone.
CQLumetraStatusWindow* s_pExisting = nullptr;

/// Shutdown, Restart, ShutdownRequested, PauseRequested, Paused, Paused_FirmwareUpdate and
/// UnpauseRequested, in which the window shows no controls, frames or popover.
constexpr int k_rHidingStates[] = {5, 7, 9, 10, 11, 12, 13};

} // namespace

CQLumetraStatusWindow* CQLumetraStatusWindow::Existing() {
    return s_pExisting;
}

CQLumetraStatusWindow::~CQLumetraStatusWindow() {
    // A window made later takes over the pointer, so an earlier one must not clear it.
    if (s_pExisting == this)
        s_pExisting = nullptr;
    delete m_pDismissableWarning;
    // The popover lives in its hover detector, a window of its own.
    delete m_pPopover->GetHoverDetector();
}

CQLumetraStatusWindow::CQLumetraStatusWindow(QWidget* pParent)
    : QFrame(pParent), m_pStateLabel(new CQLumetraStatusLabel(this)),
      m_pMenuButton(new CQLumetraStatusMenuButton(this)),
      m_pPinButton(new CQLumetraStatusPinButton(this)),
      m_pMinimizeButton(new CQLumetraStatusMinimizeButton(this)),
      m_pPopover(new CQVRStatusPopover(this)),
      m_pDismissableWarning(new CQVRStatusDismissableWarning()) {
    s_pExisting = this;
    setObjectName("LumetraStatusWindow");
    setWindowTitle(tr("Status_Title"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    // A plain widget draws the style sheet's background only when asked to; without it the
    // sheet's light text would stand on the toolkit's light window colour.
    setAttribute(Qt::WA_StyledBackground);
    m_pStateLabel->setObjectName("StateLabel");
    m_pMenuButton->setObjectName("MenuButton");
    m_pPinButton->setObjectName("PinButton");
    m_pMinimizeButton->setObjectName("MinimizeButton");
    connect(m_pMinimizeButton, &QPushButton::clicked, this,
            &CQLumetraStatusWindow::OnMinimizeButtonClicked);
    // The pin button is the receiver, so Qt drops this connection when the button is destroyed.
    connect(CQVRStatusController::Instance(),
            &CQVRStatusController::SIG_VREvent_UserInterfaceSectionSettingChanged, m_pPinButton,
            &CQLumetraStatusPinButton::externalUpdate);

    auto* pHeader = new QHBoxLayout();
    pHeader->addWidget(m_pMenuButton);
    pHeader->addStretch();
    pHeader->addWidget(m_pPinButton);
    pHeader->addWidget(m_pMinimizeButton);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pHeader);
    pLayout->addWidget(m_pStateLabel);

    // Gives the label its state properties before the first real state arrives: state 0 sets "Off"
    // to true and the others to false.
    ShowDisplayState(m_nDisplayState, {});
    connect(CQVRStatusController::Instance(), &CQVRStatusController::SIG_StatusChecked, this,
            &CQLumetraStatusWindow::OnStatusChecked);
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            &CQLumetraStatusWindow::OnQtApplicationStateChanged);

    QSettings settings;
    settings.setValue(k_pchVisibleKey, true);
    // Without stored geometry the window keeps its default place. Moves and resizes are stored
    // only while the window is visible, so restoring here does not write the value back.
    if (const QByteArray geometry = settings.value(k_pchGeometryKey).toByteArray();
        !geometry.isEmpty()) {
        restoreGeometry(geometry);
    }
}

void CQLumetraStatusWindow::SetMainMenu(QMenu* pMenu) {
    m_pMenuButton->setMenu(pMenu);
}

void CQLumetraStatusWindow::SetMenuButtonText(const QString& sText) {
    m_pMenuButton->setText(sText);
}

void CQLumetraStatusWindow::SetSystemTrayIcon(QSystemTrayIcon* pTrayIcon) {
    // Drops only the old icon's connections to this window; if they stayed, clicks on the old icon
    // would still hide or raise it.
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
    // A single click toggles: it hides a window that is on screen and brings back one that is
    // hidden or minimised. A double click brings the window up in either case, so one that follows
    // a hiding click undoes the hide.
    if (isVisible() && !isMinimized() && eReason == QSystemTrayIcon::Trigger)
        hide();
    else
        RaiseAndActivate();
}

void CQLumetraStatusWindow::RestoreWindow() {
    show();
    // Clears the minimised state, which show() alone would keep, and the maximised and full-screen
    // states with it.
    setWindowState(Qt::WindowNoState);
}

// The position is ignored and the pointer's own place is used, so callers need not map coordinates
// from their widget. Without a menu set, nothing opens.
void CQLumetraStatusWindow::OnShowContextMenu(const QPoint&) {
    if (QMenu* pMenu = m_pMenuButton->menu())
        pMenu->exec(QCursor::pos());
}

void CQLumetraStatusWindow::OnQtApplicationStateChanged(Qt::ApplicationState eState) {
    if (eState != Qt::ApplicationActive)
        return;
    raise();
    UpdateStatusFramesVisibility();
}

void CQLumetraStatusWindow::OnMinimizeButtonClicked() {
    // Adding the flag keeps the other states, so a maximised window can return maximised. The
    // state change then reaches changeEvent, which hides the window into the tray if that is
    // turned on.
    setWindowState(windowState() | Qt::WindowMinimized);
}

void CQLumetraStatusWindow::ShowPopover(QWidget* pButton) {
    m_pPopover->ShowForButton(this, pButton, 0);
}

void CQLumetraStatusWindow::HidePopover() {
    m_pPopover->Leave();
}

bool CQLumetraStatusWindow::IsInHidingState() const {
    return std::ranges::find(k_rHidingStates, m_nDisplayState) != std::end(k_rHidingStates);
}

void CQLumetraStatusWindow::OnStatusChecked() {
    OnUpdateStatusAlertAndDismissableWarning();
    m_pPopover->Reposition();
}

// Runs in a fixed order: fill or clear the entries, place the frame, show it, then place and raise
// it again. Rebuild can leave the frame without entries, so bShown alone is not enough to place
// it.
void CQLumetraStatusWindow::OnUpdateStatusAlertAndDismissableWarning() {
    const bool bShown =
        !IsInHidingState() && CQVRStatusController::Instance()->HasActiveDismissableWarnings();
    if (!bShown) {
        if (m_pDismissableWarning->isVisible())
            m_pDismissableWarning->ClearEntries();
    } else {
        m_pDismissableWarning->Rebuild(this, false);
    }
    const bool bPlaced = bShown && m_pDismissableWarning->HasEntries();
    // Placed before it shows: a frame that was never moved would first show wherever the window
    // manager puts new windows, and a click there would miss its Dismiss button.
    if (bPlaced)
        PositionDismissableWarning();
    UpdateStatusFramesVisibility();
    if (bPlaced) {
        // Placed again so that the position fits the size the frame has once it shows. The window
        // is raised after the frame and so ends up above it where they overlap.
        PositionDismissableWarning();
        m_pDismissableWarning->raise();
        raise();
        UpdateStatusFramesVisibility();
    }
}

void CQLumetraStatusWindow::UpdateStatusFramesVisibility() {
    m_pDismissableWarning->UpdateVisibility(isVisible() && !isMinimized());
}

void CQLumetraStatusWindow::PositionDismissableWarning() {
    // The minimised-or-hidden flag is the exact opposite of the one that
    // UpdateStatusFramesVisibility passes, so placement and visibility agree on whether the window
    // is on screen. Change the two together.
    PositionStatusFrame(m_pDismissableWarning, frameGeometry(), m_nStatusAlertDistance,
                        isMinimized() || !isVisible(), m_pTrayIcon);
}

void CQLumetraStatusWindow::SetMinimizeToTray(bool bMinimizeToTray) {
    m_bMinimizeToTray = bMinimizeToTray;
    if (bMinimizeToTray) {
        if (isMinimized())
            hide();
        else
            show();
    } else if (isHidden()) {
        // Brings back a window that was minimised into the tray; showNormal also clears the
        // minimised state, which show() would leave in place.
        showNormal();
    }
}

void CQLumetraStatusWindow::SetAlwaysOnTop(bool bAlwaysOnTop) {
    // Stored before the stacking is tried, since ApplyStacking can return without doing anything;
    // a later ReassertTopmost then applies the wish.
    m_bAlwaysOnTop = bAlwaysOnTop;
    ApplyStacking();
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
    // The flag already matches, so the window is at most raised; setting it again would make the
    // window vanish and reappear for nothing.
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == m_bAlwaysOnTop) {
        if (m_bAlwaysOnTop && isVisible())
            raise();
        return;
    }
    // Changing a flag hides a shown window.
    const bool bWasVisible = isVisible();
    // The show() that follows runs showEvent, so the visible setting ends up true again after the
    // hide. WA_ShowWithoutActivating keeps that show from taking the focus.
    setWindowFlag(Qt::WindowStaysOnTopHint, m_bAlwaysOnTop);
    if (bWasVisible)
        show();
}

void CQLumetraStatusWindow::RaiseAndActivate() {
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    // Needed as a separate step, because WA_ShowWithoutActivating stops the show itself from
    // activating the window.
    activateWindow();
    UpdateStatusFramesVisibility();
}

void CQLumetraStatusWindow::ShowDisplayState(int nState, const QString& sText) {
    // Stored first, because IsInHidingState below reads the member and not the argument.
    m_nDisplayState = nState;
    m_pStateLabel->setText(sText);
    // Each property is written every time, so the previous state's one falls back to false. State
    // 3 leaves only "Connecting" true; state 4 has no row and leaves all of them false.
    for (const StateProperty_t& property : k_stateProperties)
        m_pStateLabel->setProperty(property.pchName, property.nState == nState);
    // Qt does not apply property selectors again when a dynamic property changes, so the label has
    // to be polished anew to take on the state's style.
    m_pStateLabel->style()->unpolish(m_pStateLabel);
    m_pStateLabel->style()->polish(m_pStateLabel);
    m_pStateLabel->update();
    // Entering a hiding state closes the popover and warning at once. Leaving one does nothing
    // here; the warning returns with the next status check or window state change.
    if (IsInHidingState()) {
        m_pPopover->Leave();
        OnUpdateStatusAlertAndDismissableWarning();
    }
}

void CQLumetraStatusWindow::showEvent(QShowEvent* pEvent) {
    QWidget::showEvent(pEvent);
    // The exchange clears the request as it reads it, so later shows leave the window where the
    // user put it.
    if (std::exchange(m_bCenterOnNextShow, false)) {
        CenterHorizontally();
        StoreGeometry();
    }
    QSettings().setValue(k_pchVisibleKey, true);
}

void CQLumetraStatusWindow::hideEvent(QHideEvent* pEvent) {
    QWidget::hideEvent(pEvent);
    // A hide that comes with the application's quit is no choice of the user's.
    if (!QCoreApplication::closingDown() && !pEvent->spontaneous())
        QSettings().setValue(k_pchVisibleKey, false);
}

// Other change events, such as those for fonts or activation, end at the type check.
void CQLumetraStatusWindow::changeEvent(QEvent* pEvent) {
    QWidget::changeEvent(pEvent);
    if (pEvent->type() != QEvent::WindowStateChange)
        return;
    if (isMinimized()) {
        // Hides only while the tray icon is visible, since the icon is what brings the window
        // back; otherwise the window stays minimised in the usual way.
        if (m_bMinimizeToTray && m_pTrayIcon && m_pTrayIcon->isVisible())
            hide();
        m_pPopover->Leave();
    }
    // Minimised, the frames point at the tray; restored, they stand beside the window again.
    OnUpdateStatusAlertAndDismissableWarning();
}

void CQLumetraStatusWindow::moveEvent(QMoveEvent* pEvent) {
    QWidget::moveEvent(pEvent);
    // The warning is a separate window and does not move along by itself.
    if (m_pDismissableWarning->isVisible())
        PositionDismissableWarning();
    // Moves of a hidden window, such as the constructor's restore, must not replace the stored
    // geometry.
    if (isVisible())
        StoreGeometry();
}

void CQLumetraStatusWindow::resizeEvent(QResizeEvent* pEvent) {
    QWidget::resizeEvent(pEvent);
    // Keeps the warning as wide as the window, whether or not it is showing.
    m_pDismissableWarning->setFixedWidth(width());
    if (isVisible())
        StoreGeometry();
}

void CQLumetraStatusWindow::StoreGeometry() const {
    QSettings().setValue(k_pchGeometryKey, saveGeometry());
}

void CQLumetraStatusWindow::CenterHorizontally() {
    // Falls back to the primary screen; with no screen at all the window stays where it is.
    const QScreen* pScreen = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!pScreen)
        return;
    const QRect available = pScreen->availableGeometry();
    // The frame's width counts because move() places the frame, not the inner area. On an
    // available area that starts at 1920 and is 1920 wide, a 400 wide frame goes to 1920 + 760 =
    // 2680, and y stays the same.
    move(available.left() + (available.width() - frameGeometry().width()) / 2, y());
}
