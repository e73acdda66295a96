// The tray icon, its menus and the actions in them.

#include "statuspanel/core/menutable.h"
#include "statuspanel/core/statuspanelcontroller.h"
#include "statuspanel/overlay/controllerstatusoverlays.h"
#include "statuspanel/overlay/headsetwarning.h"
#include "statuspanel/window/vrstatuscontroller.h"
#include "vrcore/log.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMetaMethod>
#include <QTimer>

#include <map>

namespace {

/// A tray host that starts or ends is noticed within this time.
constexpr int k_nTrayHostCheckMs = 1000;

// Free functions here use the controller's translation context by name, so menu texts come from
// the same place as the class's own.
QString Translate(const char* pchToken) {
    return QCoreApplication::translate("CQStatusPanelController", pchToken);
}

struct TrayIcon_t {
    vr::EVRState eState;
    const char* pchPath;
};

// Both ready states with an alert share one picture.
constexpr TrayIcon_t k_trayIcons[] = {
    {vr::VRState_Searching, "icons:systray_status_searching.png"},
    {vr::VRState_SearchingWithAlert, "icons:systray_status_searching_alert.png"},
    {vr::VRState_Ready, "icons:systray_status_ready.png"},
    {vr::VRState_ReadyWithAlert, "icons:systray_status_ready_alert.png"},
    {vr::VRState_ReadyWithAlertLow, "icons:systray_status_ready_alert.png"},
    {vr::VRState_NotReady, "icons:systray_status_error.png"},
};

// A state without a row in the table, such as one for a runtime that is off, gets the off icon.
QString TrayIconPath(vr::EVRState eState) {
    for (const TrayIcon_t& icon : k_trayIcons) {
        if (icon.eState == eState)
            return QString::fromLatin1(icon.pchPath);
    }
    return QStringLiteral("icons:systray_status_off.png");
}

/// Connects the action's triggered signal to the named slot, so that the slot sees the action as
/// its sender.
void ConnectToSlot(QAction* pAction, QObject* pReceiver, const char* pchSlot) {
    // The slot is looked up at run time, so pchSlot must be the full normalized signature with its
    // parameter list, not just the name. A misspelled entry shows up only as the error in the log,
    // and its action then does nothing.
    const QMetaObject* pMeta = pReceiver->metaObject();
    const int nSlot = pMeta->indexOfMethod(pchSlot);
    if (nSlot < 0) {
        LogWithLevel(LogLevel_Error, "[System] No slot %s for the menu action %s\n", pchSlot,
                     qPrintable(pAction->objectName()));
        return;
    }
    QObject::connect(pAction, QMetaMethod::fromSignal(&QAction::triggered), pReceiver,
                     pMeta->method(nSlot));
}

} // namespace

// Makes one QAction for each action row of the menu table, in table order, without placing it in a
// menu. BuildTrayMenu does the placing later and finds the actions by their position in
// m_menuActions, so this has to run first and both must walk the same table.
void CQStatusPanelController::CreateMenuActions() {
    for (const StatusMenuEntry_t& entry : GetStatusMenuTable()) {
        if (entry.eKind != EMenuEntry::Action)
            continue;
        // The controller is the parent and thus the owner; a menu that shows the action doesn't
        // delete it.
        auto* pAction = new QAction(Translate(entry.pchKey), this);
        pAction->setObjectName(QString::fromLatin1(entry.pchKey));
        pAction->setCheckable(entry.unFlags & MenuAction_Checkable);
        pAction->setVisible(!(entry.unFlags & MenuAction_StartsHidden));
        pAction->setEnabled(!(entry.unFlags & MenuAction_StartsDisabled));
        if (entry.unFlags & MenuAction_Link) {
            // The address of a link is itself a translated text, so it can differ by language: an
            // entry with the key Help reads its address from Help_URL. It is stored as a property,
            // where a slot can read it from its sender.
            const QByteArray urlKey = QByteArray(entry.pchKey) + "_URL";
            pAction->setProperty("url", Translate(urlKey.constData()));
        }
        if (entry.pchSlot) {
            // Rows with this flag name a slot of the application object, such as one of
            // QApplication's own; the others name a slot of the controller.
            QObject* pReceiver = entry.unFlags & MenuAction_ApplicationSlot
                                     ? static_cast<QObject*>(qApp)
                                     : static_cast<QObject*>(this);
            ConnectToSlot(pAction, pReceiver, entry.pchSlot);
        }
        if (entry.eMenu == EStatusMenu::None)
            m_pStatusBarAction = pAction;
        // Actions outside any menu are stored too, since leaving one out would shift the positions
        // that BuildTrayMenu counts on.
        m_menuActions.push_back(pAction);
    }
}

// Builds the whole menu tree in one pass over the table. A submenu becomes known when its own row
// is reached, so that row must come before the rows placed in it; otherwise menus.at() throws. The
// submenus belong to their parent menus, and the member pointers to them are valid only as long as
// m_pTrayMenu lives.
void CQStatusPanelController::BuildTrayMenu() {
    m_pTrayMenu = std::make_unique<QMenu>();
    m_pTrayMenu->setObjectName(QStringLiteral("TrayMenu"));
    connect(m_pTrayMenu.get(), &QMenu::aboutToShow, this,
            &CQStatusPanelController::OnAboutToShowTrayMenu);
    std::map<EStatusMenu, QMenu*> menus{{EStatusMenu::Main, m_pTrayMenu.get()}};
    const std::map<EStatusMenu, QMenu**> members{
        {EStatusMenu::Playlist, &m_pPlaylistMenu},
        {EStatusMenu::RecentPlaylists, &m_pRecentPlaylistsMenu},
        {EStatusMenu::Devices, &m_pDevicesMenu},
        {EStatusMenu::Craftyard, &m_pCraftyardMenu},
        {EStatusMenu::Developer, &m_pDeveloperMenu},
        {EStatusMenu::WebDevTools, &m_pWebDevToolsMenu},
        {EStatusMenu::Help, &m_pHelpMenu},
    };

    // Counts action rows only: with the rows action, separator, action, the last one is
    // m_menuActions[1], not [2].
    qsizetype nAction = 0;
    for (const StatusMenuEntry_t& entry : GetStatusMenuTable()) {
        if (entry.eKind == EMenuEntry::Action) {
            // The counter advances before the check for a menu, so an action that belongs to none
            // still uses up its position.
            QAction* pAction = m_menuActions[nAction++];
            if (entry.eMenu != EStatusMenu::None)
                menus.at(entry.eMenu)->addAction(pAction);
            continue;
        }
        QMenu* pParent = menus.at(entry.eMenu);
        if (entry.eKind == EMenuEntry::Separator) {
            QAction* pSeparator = pParent->addSeparator();
            // The only separator that starts hidden is the one above the headset's reboot.
            if (entry.unFlags & MenuAction_StartsHidden) {
                pSeparator->setVisible(false);
                m_pRebootSeparator = pSeparator;
            }
            continue;
        }
        QMenu* pSubmenu = pParent->addMenu(Translate(entry.pchKey));
        pSubmenu->setObjectName(QString::fromLatin1(entry.pchKey));
        // From here on, later rows can be placed in this submenu. The member lookup that follows
        // also throws when a newly added submenu has no entry in members.
        menus[entry.eOpens] = pSubmenu;
        *members.at(entry.eOpens) = pSubmenu;
        if (entry.pchSlot) {
            const int nSlot = metaObject()->indexOfMethod(entry.pchSlot);
            // The slot runs each time just before the submenu appears.
            connect(pSubmenu, QMetaMethod::fromSignal(&QMenu::aboutToShow), this,
                    metaObject()->method(nSlot));
        }
        if (entry.eOpens == EStatusMenu::Playlist)
            m_pPlaylistMenuAction = pSubmenu->menuAction();
        else if (entry.eOpens == EStatusMenu::WebDevTools)
            m_pWebDevToolsMenuAction = pSubmenu->menuAction();
    }
    // Relies on the table having a row that opens the Playlist menu; without one the action
    // pointer would not have been set by the loop.
    m_pPlaylistMenuAction->setVisible(m_bShowPlaylistMenu);

    m_pTrayIcon = new QSystemTrayIcon(this);
    // The icon doesn't take ownership of the menu, which stays with m_pTrayMenu.
    m_pTrayIcon->setContextMenu(m_pTrayMenu.get());
    m_pTrayIcon->setToolTip(Translate("TrayIcon_Tooltip_statuspanel"));
}

// Brings up the tray, the status window's link to it and the headset overlays. The exchange sets
// the flag and tests its old value in one step, so a second call returns at once and no second
// icon or timer is made.
void CQStatusPanelController::InitTrayAndStatusWindow() {
    if (std::exchange(m_bTrayBuilt, true))
        return;
    // Comes first because the steps below use m_pTrayIcon.
    BuildTrayMenu();
    m_bTrayAvailable = QSystemTrayIcon::isSystemTrayAvailable();
    if (!m_pStatusWindow)
        CreateStatusWindow();
    m_pStatusWindow->SetSystemTrayIcon(m_pTrayIcon);
    connect(m_pTrayIcon, &QSystemTrayIcon::activated, this,
            &CQStatusPanelController::OnIconActivated);
    // The visibility has to be restored before ApplyTrayAvailability, which reads it to decide
    // whether the window stays hidden.
    RestoreStatusWindowVisibility();
    // Gives the icon its picture from the current state before it is first shown; otherwise it
    // would have none until the next status event.
    OnVREventStatusUpdate(CQVRStatusController::Instance()->GetSystemState());
    m_pTrayIcon->show();
    m_pHeadsetWarning = std::make_unique<CQStatusPanelHeadsetWarning>();
    CreateControllerStatusOverlays();

    // Applied directly, because OnTrayHostCheck acts only when the availability differs from the
    // value stored above.
    ApplyTrayAvailability(m_bTrayAvailable);
    m_pTrayHostTimer = new QTimer(this);
    connect(m_pTrayHostTimer, &QTimer::timeout, this, &CQStatusPanelController::OnTrayHostCheck);
    m_pTrayHostTimer->start(k_nTrayHostCheckMs);
}

// Activation and deactivation of a device lead to the same refresh. Qt drops these connections
// when the overlays object is destroyed, so replacing it needs no disconnecting.
void CQStatusPanelController::CreateControllerStatusOverlays() {
    m_pControllerStatusOverlays = std::make_unique<CQVRControllerStatusOverlays>();
    CQVRControllerStatusOverlays* pOverlays = m_pControllerStatusOverlays.get();
    using O = CQVRControllerStatusOverlays;
    using S = CQVRStatusController;
    const CQVRStatusController* pStatus = CQVRStatusController::Instance();
    connect(pStatus, &S::SIG_VREvent_TrackedDeviceActivated, pOverlays, &O::OnRefresh);
    connect(pStatus, &S::SIG_VREvent_TrackedDeviceDeactivated, pOverlays, &O::OnRefresh);
    connect(pStatus, &S::SIG_VREvent_PropertyChanged, pOverlays, &O::OnPropertyChanged);
    connect(pStatus, &S::SIG_VREvent_Quit, pOverlays, &O::OnRuntimeQuit);
}

// Runs once a second and does its work only on a change. Without the comparison the window would
// be raised to the front on every tick while there is no tray host.
void CQStatusPanelController::OnTrayHostCheck() {
    const bool bAvailable = QSystemTrayIcon::isSystemTrayAvailable();
    if (bAvailable == m_bTrayAvailable)
        return;
    LogInfo(bAvailable ? "[System] A tray host runs now\n"
                       : "[System] The tray host has gone; the status window stays on the "
                         "desktop\n");
    m_bTrayAvailable = bAvailable;
    ApplyTrayAvailability(bAvailable);
}

// Called at start-up and again on each change of the tray host. A missing status window makes it
// do nothing.
void CQStatusPanelController::ApplyTrayAvailability(bool bAvailable) {
    if (!m_pStatusWindow)
        return;
    // Without a tray, a hidden status window could not be brought back: it stays on the desktop,
    // and its menu button carries the tray's menu.
    if (!bAvailable) {
        m_pStatusWindow->SetMinimizeToTray(false);
        m_pStatusWindow->ShowInFront();
        // Brings the menu's check mark in line with the window. setChecked doesn't emit triggered,
        // the signal that ConnectToSlot uses, so the action's slot doesn't run.
        m_pStatusBarAction->setChecked(true);
        return;
    }
    // The window's own switch shows a hidden window; one that the user hid stays in the tray.
    const bool bWasVisible = m_pStatusWindow->isVisible();
    // The visibility is read before this call because the call may change it; afterwards a window
    // hidden by the user could not be told from a shown one.
    m_pStatusWindow->SetMinimizeToTray(true);
    if (!bWasVisible)
        m_pStatusWindow->hide();
    if (m_pTrayIcon) {
        // A new tray host knows nothing of the icon until it is shown again.
        m_pTrayIcon->hide();
        m_pTrayIcon->show();
    }
}

// Status events can arrive before the tray is built; they are dropped, and InitTrayAndStatusWindow
// fetches the current state itself.
void CQStatusPanelController::OnVREventStatusUpdate(vr::EVRState eState) {
    if (!m_pTrayIcon)
        return;
    m_pTrayIcon->setIcon(QIcon(TrayIconPath(eState)));
}
