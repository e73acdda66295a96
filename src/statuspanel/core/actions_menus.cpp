// What the menus show as they open, and the developer, device and help entries behind them: the
// system's settings pages, the web tools, About, knock-knock, recentering and a test crash.

#include "statuspanel/core/statuspanelcontroller.h"
#include "statuspanel/diagnostics/frametiming/frametimingwindow.h"
#include "statuspanel/diagnostics/settings/diagnosticsframe.h"
#include "statuspanel/diagnostics/settings/diagnosticswindow.h"

#include "statuspanel/basestations/windows/basestationtester.h"
#include "statuspanel/core/statuspanelwindowhub.h"
#include "statuspanel/core/webhelperviews.h"
#include "statuspanel/diagnostics/bugreportdrop.h"
#include "statuspanel/diagnostics/bugreporter.h"
#include "statuspanel/diagnostics/systemreportwindow.h"

#include "statuspanel/kit/aboutwindow.h"
#include "statuspanel/kit/layoutvisibility.h"
#include "statuspanel/window/vrstatuscontroller.h"
#include "tandril/chaperone.h"
#include "tandril/internal/appcoreinternal.h"
#include "tandril/tandril_api.h"
#include "vrcore/log.h"
#include "vrcore/pathregistry.h"
#include "vrcore/version.h"

#include <QAction>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLayout>
#include <QMenu>
#include <QThread>
#include <QUrl>
#include <QWidget>

#include <json/value.h>

#include <csignal>

namespace {

// Pause between the log line and the deliberate crash.
constexpr unsigned long k_ulCrashDelayMs = 1000;

// Looked up anew at each call and null when the interface is not available, which every caller has
// to check.
vr::IAppCoreInternal* AppCoreInternal() {
    return static_cast<vr::IAppCoreInternal*>(
        vr::VR_GetGenericInterface(vr::IAppCoreInternal_Version, nullptr));
}

void ShowSystemPage(vr::EShowUIPage ePage) {
    if (vr::IAppCoreInternal* pInternal = AppCoreInternal())
        pInternal->ShowUI(ePage);
}

/// Asks the web helper to show the window of its view of that name.
void ShowWebHelperWindow(const std::string& sName) {
    vr::IAppCoreInternal* pInternal = AppCoreInternal();
    if (!pInternal)
        return;
    Json::Value message;
    message["type"] = "show_window";
    // The message identifies the window by the view's name, not by the title that the menu shows.
    message["overlay_name"] = sName;
    pInternal->SendWebMessageJson(k_pchWebHelperMailbox, message);
}

/// A menu entry that shows a title from outside as it stands, with no shortcut letter in it.
QAction* MakeTitledAction(const std::string& sTitle, QObject* pParent) {
    QString sText = QString::fromStdString(sTitle);
    // Qt reads a single ampersand in an action's text as the mark of a shortcut letter and a
    // double one as a plain character: "Maps & More" becomes "Maps && More" and is displayed as it
    // was.
    sText.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return new QAction(sText, pParent);
}

/// Empties a dynamic part of a menu.
void DeleteActions(QList<QAction*>& actions) {
    // Deleting a QAction also takes it out of the menus that hold it. The list has to be cleared
    // as well, or the next opening of the menu would delete the same pointers again.
    qDeleteAll(actions);
    actions.clear();
}

/// The system report viewer's page in the runtime's folder; nothing when the runtime has none.
std::optional<QString> FindSystemReportViewerPage() {
    std::string sRuntime;
    if (!PathRegistry_GetPaths(&sRuntime, nullptr, nullptr))
        return std::nullopt;
    const QString sPage =
        QString::fromStdString(sRuntime) +
        QStringLiteral("/resources/webinterface/dashboard/systemreportviewer.html");
    // The developer menu and the action behind its entry share this test, so the entry is offered
    // on the same condition under which the action opens something.
    if (!QFileInfo::exists(sPage))
        return std::nullopt;
    return sPage;
}

} // namespace

// The leading :: picks the free function of the same name. Without it the member would call itself
// without end.
void CQStatusPanelController::SetLayoutWidgetsVisible(QLayout* pLayout, bool bVisible) {
    ::SetLayoutWidgetsVisible(pLayout, bVisible);
}

// Brings the tray menu into line with the current state each time it opens. The mirror and graph
// entries work as toggles: the state read here decides both the check mark and whether a click
// shows or hides.
void CQStatusPanelController::OnAboutToShowTrayMenu() {
    if (m_pStatusWindow && m_pStatusBarAction)
        m_pStatusBarAction->setChecked(m_pStatusWindow->isVisible());
    if (QAction* pMirror = GetMenuAction("MenuAction_DisplayMirror")) {
        // Removes the connection from the last opening. Otherwise they would pile up, and one
        // click could run both the show and the hide slot. The null slot stands for all slots of
        // this object on that signal.
        disconnect(pMirror, &QAction::triggered, this, nullptr);
        pMirror->setEnabled(true);
        // Has to come before setChecked, which has no effect on an action that is not checkable.
        pMirror->setCheckable(true);
        pMirror->setChecked(m_bHeadsetViewVisible);
        connect(pMirror, &QAction::triggered, this,
                m_bHeadsetViewVisible ? &CQStatusPanelController::OnHideHeadsetView
                                      : &CQStatusPanelController::OnShowHeadsetView);
    }
    if (QAction* pGraph = GetMenuAction("MenuAction_PerformanceGraph")) {
        // What the window shows, not the stored choice: the firmware wizard hides the graph
        // without changing that.
        const bool bShown = m_pStatusWindow && m_pStatusWindow->IsPerfGraphVisible();
        disconnect(pGraph, &QAction::triggered, this, nullptr);
        pGraph->setEnabled(true);
        pGraph->setCheckable(true);
        pGraph->setChecked(bShown);
        connect(pGraph, &QAction::triggered, this,
                bShown ? &CQStatusPanelController::OnHidePerfGraph
                       : &CQStatusPanelController::OnShowPerfGraph);
    }
    if (m_pPlaylistMenuAction)
        m_pPlaylistMenuAction->setVisible(m_bShowPlaylistMenu);
    ShowLaunchActionsThatCanRun();
    // Without a drop folder that takes reports the entry could only say that none can be sent.
    if (QAction* pReport = GetMenuAction("MenuAction_ReportABug"))
        pReport->setVisible(IsBugReporterAvailable(nullptr) &&
                            StatusPanelBugReporter()->GetDrop().Initialize() ==
                                CBugReportDrop::Status_Ready);
}

// Refreshes the devices menu as it opens. The firmware entry needs at least one tracked device,
// and the entries for the web helper's views are deleted and made again, so that views which have
// gone leave no entry behind.
void CQStatusPanelController::OnAboutToShowDevicesMenu() {
    qDebug("CQStatusPanelController::OnAboutToShowDevicesMenu");
    CQVRStatusController* pStatus = CQVRStatusController::Instance();
    if (QAction* pFirmware = GetMenuAction("MenuAction_FirmwareUpdate"))
        pFirmware->setEnabled(pStatus->GetTrackedObjectStatusCount() > 0);
    if (QAction* pTrackers = GetMenuAction("MenuAction_ShowManageTrackers")) {
        vr::IAppCoreInternal* pInternal = AppCoreInternal();
        pTrackers->setVisible(pInternal && pInternal->GetTrackerManagerShowUI());
    }
    DeleteActions(m_dynamicDeviceActions);
    for (const WebHelperView_t& view : ReadWebHelperViews()) {
        // This menu lists only the views marked for it, while the web tools menu takes all of
        // them.
        if (!view.bDevicesWindow)
            continue;
        QAction* pAction = MakeTitledAction(view.sTitle, this);
        // The slot keeps its own copy of the name, because the list that view refers to is gone by
        // the time the user clicks.
        connect(pAction, &QAction::triggered, this,
                [sName = view.sName] { ShowWebHelperWindow(sName); });
        // Above the headset's reboot, which closes the menu's static part.
        m_pDevicesMenu->insertAction(m_pRebootSeparator, pAction);
        // Kept so that DeleteActions can remove the entry at the next opening.
        m_dynamicDeviceActions.push_back(pAction);
    }
    // The headset must be present and also able to reboot. The separator follows the same
    // condition, so no line is left at the end of the menu without its entry.
    const bool bReboot =
        pStatus->HasTrackedObject(static_cast<int>(vr::k_unTrackedDeviceIndex_Hmd)) &&
        CanRebootHeadset();
    if (m_pRebootSeparator)
        m_pRebootSeparator->setVisible(bReboot);
    if (QAction* pReboot = GetMenuAction("MenuAction_RebootVive"))
        pReboot->setVisible(bReboot);
}

void CQStatusPanelController::OnAboutToShowDeveloperMenu() {
    qDebug("CQStatusPanelController::OnAboutToShowDeveloperMenu");
    vr::IVRSettings* pSettings = vr::VRSettings();
    std::string sVersion;
    // Starts at -1 because 0 marks a development build below, and a number that was never filled
    // in must not be taken for one.
    int32_t nBuild = -1;
    const bool bDevelopmentBuild = GetRuntimeVersionWithBuild(sVersion, &nBuild) && nBuild == 0;
    // The web tools appear when the web shell's debugger is switched on in the settings; a
    // development build shows them even without that.
    if (m_pWebDevToolsMenuAction)
        m_pWebDevToolsMenuAction->setVisible(
            (pSettings && pSettings->GetBool("WebShell", "DebuggerEnabled")) || bDevelopmentBuild);
    // A runtime without the viewer's page would open a browser on a page that does not exist.
    if (QAction* pViewer = GetMenuAction("MenuAction_SystemReportViewer"))
        pViewer->setVisible(FindSystemReportViewerPage().has_value());
}

// The entries are made anew from the views that exist at this moment. Each slot holds its view's
// browser id by value, so it does not depend on the list after the loop.
void CQStatusPanelController::OnAboutToShowWebDevToolsMenu() {
    qDebug("CQStatusPanelController::OnAboutToShowWebDevToolsMenu");
    DeleteActions(m_dynamicWebToolActions);
    for (const WebHelperView_t& view : ReadWebHelperViews()) {
        QAction* pAction = MakeTitledAction(view.sTitle, this);
        connect(pAction, &QAction::triggered, this,
                [this, nBrowserId = view.nBrowserId] { OnOpenWebDevTools(nBrowserId); });
        m_pWebDevToolsMenu->addAction(pAction);
        m_dynamicWebToolActions.push_back(pAction);
    }
    // Stands in for an empty list: visible with no views and hidden as soon as there is one.
    if (QAction* pPlaceholder = GetMenuAction("MenuAction_WebDevToolsPlaceholder"))
        pPlaceholder->setVisible(m_dynamicWebToolActions.isEmpty());
}

std::vector<WebHelperView_t> CQStatusPanelController::ReadWebHelperViews() const {
    // The views are copied while the lock is held, and the lock ends on return, so callers work on
    // a list of their own without blocking the shared block. If it cannot be locked the list is
    // empty, and the menus then behave as if there were no views.
    const CSharedBlockLock<VRWebHelperState_t> state = m_webHelperState.Lock();
    return state ? CopyWebHelperViews(*state) : std::vector<WebHelperView_t>{};
}

void CQStatusPanelController::OnSettingsAction() {
    ShowSystemPage(vr::ShowUIPage_Settings);
}

void CQStatusPanelController::OnShowControllerBindingAction() {
    ShowSystemPage(vr::ShowUIPage_ControllerBinding);
}

void CQStatusPanelController::OnShowManageTrackersAction() {
    ShowSystemPage(vr::ShowUIPage_Trackers);
}

// Opens the headset view's page, whatever the name of this slot suggests.
void CQStatusPanelController::OnOpenDebugCommands() {
    ShowSystemPage(vr::ShowUIPage_HeadsetView);
}

// The identifier comes from the view that the menu entry was made for.
void CQStatusPanelController::OnOpenWebDevTools(int nBrowserIdentifier) {
    if (vr::IAppCoreInternal* pInternal = AppCoreInternal())
        pInternal->ShowDevTools(nBrowserIdentifier);
}

void CQStatusPanelController::OnOpenWebConsole() {
    QDesktopServices::openUrl(QUrl(QStringLiteral("lumetra://webconsole")));
}

void CQStatusPanelController::OnOpenOverlayViewer() {
    // The runtime's link handler starts the overlay viewer under its program's name.
    QDesktopServices::openUrl(QUrl(QStringLiteral("lumetra://layerscope")));
}

void CQStatusPanelController::OnOpenFrameTiming() {
    QDesktopServices::openUrl(QUrl(QStringLiteral("statuspanel://open/frametiming")));
}

void CQStatusPanelController::OnOpenSystemReportViewer() {
    // Looks for the page again, because it may have gone since the menu opened; then nothing is
    // opened. QUrl::fromLocalFile keeps characters such as # in the folder's name from being read
    // as parts of a link.
    if (const std::optional<QString> sPage = FindSystemReportViewerPage())
        QDesktopServices::openUrl(QUrl::fromLocalFile(*sPage));
}

void CQStatusPanelController::OnCreateSystemReportAction() {
    // The window is made on first use and shown again afterwards. For one that is already open,
    // show alone would change nothing, so raise and activateWindow bring it to the front.
    if (!m_pSystemReportWindow)
        m_pSystemReportWindow = new CQVRSystemReportWindow(nullptr, {}, QString(), false);
    m_pSystemReportWindow->show();
    m_pSystemReportWindow->raise();
    m_pSystemReportWindow->activateWindow();
}

// Copies the automatic report to the clipboard once it is ready. Since sender() is set only while
// a signal runs the slot, a direct call does nothing, and neither does another window's signal. A
// report without text is skipped, so it cannot replace what the clipboard holds.
void CQStatusPanelController::OnSystemReportReady() {
    CQVRSystemReportWindow* pWindow = m_pAutoSystemReportWindow;
    if (!pWindow || sender() != pWindow || !pWindow->IsDataReady() || pWindow->RawText().isEmpty())
        return;
    pWindow->OnCopyToClipboard();
}

void CQStatusPanelController::OnDisplayFrameTimingAction() {
    if (!m_pFrameTimingWindow)
        m_pFrameTimingWindow = new CQVRFrameTimingWindow();
    m_pFrameTimingWindow->show();
    m_pFrameTimingWindow->raise();
    m_pFrameTimingWindow->activateWindow();
}

void CQStatusPanelController::OnReportABugAction() {
    StatusPanelBugReporter()->ShowBugReporter();
}

// Ends the panel on purpose, with no question asked and nothing closed beforehand.
void CQStatusPanelController::OnCrashAction() {
    LogInfo("Crashing so we can test breakpad uploading\n");
    // Blocks the thread that runs this slot, so the panel does not respond during that second.
    QThread::msleep(k_ulCrashDelayMs);
    // The crash handler writes the dump, as for any fault.
    std::raise(SIGSEGV);
}

void CQStatusPanelController::OnRecenterAction() {
    auto* pPlayArea = static_cast<vr::IVRChaperone*>(
        vr::VR_GetGenericInterface(vr::IVRChaperone_Version, nullptr));
    if (!pPlayArea)
        return;
    // Seated and standing origins are reset separately, so both calls are needed for recentering
    // to reach applications that use either one.
    pPlayArea->ResetZeroPoseForOrigin(vr::TrackingUniverseSeated);
    pPlayArea->ResetZeroPoseForOrigin(vr::TrackingUniverseStanding);
}

void CQStatusPanelController::OnBluetoothSettingsAction() {
    // Has to come first, as the next line uses the window that this call brings up.
    OnLegacySettingsAction();
    m_pLegacySettingsWindow->ShowPage(k_nBluetoothFrameId);
}

void CQStatusPanelController::OnBaseStationSettingsAction() {
    OnLegacySettingsAction();
    m_pLegacySettingsWindow->ShowPage(k_nBaseStationFrameId);
}

void CQStatusPanelController::OnAboutAction() {
    // The window lives on the stack, which works because exec returns only once it is closed.
    // Until then this slot does not return, and the modality keeps input from the panel's other
    // windows.
    CQAboutWindow about;
    about.setWindowModality(Qt::ApplicationModal);
    about.show();
    about.raise();
    about.activateWindow();
    about.exec();
}

void CQStatusPanelController::OnShowKnockKnockAction() {
    if (!m_pKnockKnockWindow)
        m_pKnockKnockWindow = new CQKnockKnockWindow();
    m_pKnockKnockWindow->show();
    m_pKnockKnockWindow->raise();
    m_pKnockKnockWindow->activateWindow();
}

// The window is opened first, so that it exists when the knock is passed to it.
void CQStatusPanelController::OnDoKnockKnockAction() {
    OnShowKnockKnockAction();
    m_pKnockKnockWindow->OnKnockKnockClicked();
}

// The kind of click does not matter: each one sets the check mark by whether the status window is
// visible.
void CQStatusPanelController::OnIconActivated(QSystemTrayIcon::ActivationReason) {
    if (m_pStatusWindow && m_pStatusBarAction)
        m_pStatusBarAction->setChecked(m_pStatusWindow->isVisible());
}

// Gives up the window's place above others while the desktop may be in view;
// OnDesktopMightBeHidden restores it. Both act only when the user has switched on
// "StatusAlwaysOnTop", so a window without that choice is left alone.
void CQStatusPanelController::OnDesktopMightBeVisible() {
    vr::IVRSettings* pSettings = vr::VRSettings();
    if (m_pStatusWindow && pSettings && pSettings->GetBool("userinterface", "StatusAlwaysOnTop"))
        m_pStatusWindow->SetAlwaysOnTop(false);
}

void CQStatusPanelController::OnDesktopMightBeHidden() {
    vr::IVRSettings* pSettings = vr::VRSettings();
    if (m_pStatusWindow && pSettings && pSettings->GetBool("userinterface", "StatusAlwaysOnTop")) {
        m_pStatusWindow->SetAlwaysOnTop(true);
        m_pStatusWindow->raise();
    }
}

// Keeps the list of open web consoles and listens to the process log only while there is at least
// one. A handle that is already listed returns at once, so a repeated message does not replay the
// log a second time.
void CQStatusPanelController::OnConsoleOpened(vr::WebConsoleHandle_t hWebConsole) {
    if (m_openWebConsoles.contains(hWebConsole))
        return;
    m_openWebConsoles.push_back(hWebConsole);
    CVRLog* pLog = GetProcessLog();
    if (!pLog)
        return;
    // The size is 1 only right after the first console was added, so the listener is registered
    // once, however many consoles follow.
    if (m_openWebConsoles.size() == 1)
        pLog->AddListener(this);
    // Runs for every new console, with its handle, because one opened later would otherwise miss
    // the lines logged before it.
    pLog->ReplayBuffer(this, hWebConsole);
}

void CQStatusPanelController::OnConsoleClosed(vr::WebConsoleHandle_t hWebConsole) {
    // removeOne reports whether the handle was listed, so an unknown or repeated close ends here
    // and does not touch the listener.
    if (!m_openWebConsoles.removeOne(hWebConsole))
        return;
    // The listener goes with the last console: with two open, closing one leaves it registered for
    // the other.
    if (CVRLog* pLog = GetProcessLog(); pLog && m_openWebConsoles.isEmpty())
        pLog->RemoveListener(this);
}

// Lets the status controller make its own checks first and then adds the extended-mode warning,
// which depends on what this controller knows about the setup and the display.
void CQStatusPanelController::CheckDismissableWarningsAtInit() {
    CQVRStatusController* pStatus = CQVRStatusController::Instance();
    pStatus->CheckDismissableWarningsAtInit();
    // A first setup has the headset's display to sort out anyway.
    if (!IsFirstSetup() && IsHeadsetDisplayInExtendedMode())
        pStatus->AddDismissableWarning(DismissableWarning_DisplayInExtendedMode, {});
}

// Checks the wireless receivers only; the display's mode is looked at in
// CheckDismissableWarningsAtInit.
void CQStatusPanelController::CheckDismissableWarningsAtStartup() {
    CQVRStatusController::Instance()->CheckWirelessReceivers();
}
