/*
 * Builds the app's single controller, wires it to the runtime's signals and opens its windows.
 * Start-up goes in stages: Init connects the signals and queues OnStartConnectingState, while
 * entering Startup queues InitStartup, which shows the tray and then queues
 * StartRuntimeConnection. The stages are separate slots run through QueueSlot, so the event loop
 * gets its turn between them. The queries read the one m_eSystemState that SetSystemState changes.
 * Windows are made on first use, so code here checks their pointers or creates them before using
 * them.
 */
#include "statuspanel/core/statuspanelcontroller.h"

#include "statuspanel/basestations/basestationcontroller.h"
#include "statuspanel/basestations/showandactivatewindow.h"
#include "statuspanel/core/statuspanelbasestationhost.h"
#include "statuspanel/core/statuspanelhostadapter.h"
#include "statuspanel/core/statuspanelwindowhub.h"
#include "statuspanel/diagnostics/frametiming/framelistener.h"
#include "statuspanel/diagnostics/frametiming/frameperfstats.h"
#include "statuspanel/diagnostics/frametiming/frametimingwindow.h"
#include "statuspanel/diagnostics/frametiming/timinghistory.h"
#include "statuspanel/diagnostics/settings/diagnosticswindow.h"
#include "statuspanel/diagnostics/systemreportinputs.h"
#include "statuspanel/diagnostics/systemreportwindow.h"

#include "statuspanel/core/menutable.h"
#include "statuspanel/core/secondinstancereceiver.h"
#include "statuspanel/kit/vrmessagebox.h"
#include "statuspanel/overlay/controllerstatusoverlays.h"
#include "statuspanel/overlay/headsetwarning.h"
#include "statuspanel/playlists/playlistcontroller.h"
#include "statuspanel/playlists/playlisteditor.h"
#include "statuspanel/playlists/playlistplayer.h"
#include "statuspanel/runtime/vrcontroller.h"
#include "statuspanel/window/vrstatuscontroller.h"
#include "tandril/internal/appcoreinternal.h"
#include "tandril/tandril_api.h"
#include "vrcore/json.h"
#include "vrcore/log.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QTimer>

namespace {

// The pause before each pulse. With 51 pulses the whole sequence takes at least 51 * 10 = 510 ms,
// each pulse lasting 500 microseconds.
constexpr int k_nIdentifyIntervalMs = 10;
/// One more than this many pulses ends the sequence: 51 in all.
constexpr int k_nIdentifyLastPulse = 50;
constexpr unsigned short k_usIdentifyPulseMicroseconds = 500;
constexpr int k_nStartConnectingDelayMs = 100;
constexpr int k_nTrayShowsFirstMs = 50;

// Compares whole arguments in any case: "-ShowStatus" matches "-showstatus", but "-showstatus=1"
// doesn't.
bool HasArgument(const QStringList& arguments, const QString& sSwitch) {
    return arguments.contains(sSwitch, Qt::CaseInsensitive);
}

/// From the folder of the program up, the first folder with a "tools" child; the console tool
/// of the base stations lies below it.
QString FindTrackingConsolePath() {
    // With the program in C:/App/bin/win32 and a folder C:/App/tools, the search looks in win32,
    // bin and App, and the result starts with C:/App/tools. Only the "tools" folder is checked
    // for; the console program itself may be absent.
    QDir folder(QCoreApplication::applicationDirPath());
    do {
        if (folder.exists(QStringLiteral("tools"))) {
            return QDir::cleanPath(folder.filePath(QStringLiteral("tools"))) +
                   QStringLiteral("/farspire/bin/win32/farspire_console.exe");
        }
    } while (folder.cdUp());
    // Reached when cdUp fails at the root. The path is relative, so it depends on the working
    // directory at the time it is used.
    return QStringLiteral("farspire/bin/win32/farspire_console.exe");
}

} // namespace

// The first call runs the constructor, which reads the arguments and connects to qApp, so the
// application object must exist by then. Nothing the constructor calls may come back to
// Instance(): entering the initialization of a static again while it runs is undefined.
CQStatusPanelController* CQStatusPanelController::Instance() {
    static CQStatusPanelController* s_pController = new CQStatusPanelController();
    return s_pController;
}

CQStatusPanelController::CQStatusPanelController()
    : m_pAudioController(new CQAudioController(this)),
      m_pNewsRequestManager(new QNetworkAccessManager(this)) {
    RegisterStatusMetaTypes();
    IStatusAppActions::Set(this);
    IStatusPanelHost::Set(&CStatusPanelHostAdapter::Instance());
    RegisterSystemStateMetaType();
    // Has to happen before Init, which decides by these flags whether to connect at once. It also
    // reads QSettings, whose default constructor relies on the application and organization names
    // being set already.
    ReadSwitches(QCoreApplication::arguments());
    connect(qApp, &QCoreApplication::aboutToQuit, this, &CQStatusPanelController::OnAboutToQuit);
    m_sTrackingConsolePath = FindTrackingConsolePath();
}

CQStatusPanelController::~CQStatusPanelController() {
    // The global pointers are cleared first, so that code run by the rest of the destructor finds
    // no controller that is half gone.
    IStatusAppActions::Set(nullptr);
    IStatusPanelHost::Set(nullptr);
    if (!m_openWebConsoles.isEmpty())
        GetProcessLog()->RemoveListener(this);
    static_cast<void>(m_mailbox.Unregister());
    qDeleteAll(m_dynamicDeviceActions);
    qDeleteAll(m_dynamicWebToolActions);
    // Without a parent, the report windows end with the controller, and their workers with them.
    delete m_pSystemReportWindow;
    delete m_pAutoSystemReportWindow;
}

void CQStatusPanelController::ReadSwitches(const QStringList& arguments) {
    m_bSetupModeSwitch = HasArgument(arguments, QStringLiteral("-QuarnViveSetup"));
    // The two flags part later: m_bSetupModeSwitch keeps what the command line said for the whole
    // run, while m_bSetupMode is cleared by OnSetupEnded.
    m_bSetupMode = m_bSetupModeSwitch;
    m_bShowStatusSwitch = HasArgument(arguments, QStringLiteral("-showstatus"));
    m_bShowPlayerSwitch = HasArgument(arguments, QStringLiteral("-showplayer"));
    m_bForceStatusSwitch = HasArgument(arguments, QStringLiteral("-forcestatus"));
    // One of the three is enough. A setting that was never stored reads as false.
    m_bShowPlaylistMenu = HasArgument(arguments, QStringLiteral("-showplaylistmenu")) ||
                          HasArgument(arguments, QStringLiteral("-playlist")) ||
                          QSettings().value(QStringLiteral("settings/showPlaylistMenu")).toBool();
    m_bShowDismissableWarnings = !HasArgument(arguments, QStringLiteral("-nodismissablewarnings"));
}

bool CQStatusPanelController::Init() {
    // The flag is set before the work starts, so a call that comes back here during initialization
    // returns at once instead of connecting the signals twice. The result is true on every path.
    if (std::exchange(m_bInitialized, true))
        return true;

    // "config:" is a Qt search path prefix, so it must be registered before this runs. Otherwise
    // the file isn't found and the run is taken for a first setup.
    if (!QFile::exists(QStringLiteral("config:chaperone_info.vrchap"))) {
        LogInfo("[System] Detected first setup.\n");
        m_bFirstSetupDetected = true;
    }
    CQVRController::Instance();
    CQVRStatusController::Instance();
    ConnectSignals();
    StartSecondInstanceSegment();
    CreateURLHandler();
    CQVRPlaylistController::Instance()->LoadPlaylistFromCommandLine();

    QSettings settings;
    // With -forcestatus a stored window geometry counts as missing.
    m_bHadStatusGeometry =
        !m_bForceStatusSwitch &&
        settings.contains(QLatin1String(CQLumetraStatusWindow::k_pchGeometryKey));
    CreateMenuActions();
    if (m_pTrayIcon)
        m_pTrayIcon->setIcon(QIcon(QStringLiteral("icons:systray_status_off.png")));
    // In a setup run the connection waits: OnSetupCompleted queues the same slot once setup is
    // done.
    if (!m_bSetupModeSwitch)
        QueueSlot(k_nStartConnectingDelayMs, "OnStartConnectingState");
    return true;
}

void CQStatusPanelController::StartSecondInstanceSegment() {
    m_pSecondInstance = std::make_unique<CQSecondInstanceReceiver>();
    if (!m_pSecondInstance->Start()) {
        LogWithLevel(LogLevel_Error, "Failed to setup shared memory segment\n");
        // Without the receiver the app runs on. The null pointer makes
        // OnCheckForSharedMemoryChanged do nothing.
        m_pSecondInstance.reset();
        return;
    }
    m_pSecondInstance->SetUrlHandler([this](const QString& sUrl) {
        // The handler is looked up when a URL arrives, not now: Init creates it only after this
        // method. The call goes by name and returns false if the handler has no such slot, which
        // is logged like a missing handler.
        if (!m_pURLHandler ||
            !QMetaObject::invokeMethod(m_pURLHandler.get(), "OnStatusPanelURLFromExternalSource",
                                       Q_ARG(QString, sUrl))) {
            LogInfo("[System] No URL handler takes %s\n", qPrintable(sUrl));
        }
    });
    m_pPerfGraphTimer = new QTimer(this);
    m_pPerfGraphTimer->setTimerType(Qt::PreciseTimer);
    connect(m_pPerfGraphTimer, &QTimer::timeout, this, &CQStatusPanelController::OnPerfGraphTimer);
    m_pPerfGraphTimer->start(CQStatusPanelHeadsetWarning::k_nRefreshIntervalMs);
}

// Must run only once, which Init's flag ensures. These are plain connections, so a second pass
// would make each slot run twice per signal.
void CQStatusPanelController::ConnectSignals() {
    CQVRStatusController* pStatus = CQVRStatusController::Instance();
    CQVRSystemStatus* pSystemStatus = pStatus->GetSystemStatus();
    CQVRController* pRuntime = CQVRController::Instance();
    using C = CQStatusPanelController;
    using S = CQVRStatusController;
    connect(pStatus, &S::SIG_VREvent_Quit, this, &C::OnVREventQuit);
    connect(pStatus, &S::SIG_VREvent_RestartRequested, this, &C::OnVREventRestartRequested);
    connect(pStatus, &S::SIG_VREvent_StatusUpdate, this, &C::OnVREventStatusUpdate);
    connect(pStatus, &S::SIG_VREvent_TrackedDeviceActivated, this, &C::OnTrackedDeviceActivated);
    connect(pStatus, &S::SIG_VREvent_SceneApplicationUsingWrongGraphicsAdapter, this,
            &C::OnSceneApplicationUsingWrongGraphicsAdapter);
    connect(pStatus, &S::SIG_VREvent_SceneApplicationChanged, this, &C::OnSceneApplicationChanged);
    connect(pStatus, &S::SIG_VREvent_SceneFocusChanged, this, &C::OnSceneFocusChanged);
    connect(pSystemStatus, &CQVRSystemStatus::SIG_TenSecondsSinceStartup, this,
            &C::OnTenSecondsSinceStartup);
    connect(pStatus, &S::SIG_VREvent_DriverRequestedQuit, this, &C::OnDriverRequestedQuit);
    connect(pStatus, &S::SIG_VREvent_ConsoleOpened, this, &C::OnConsoleOpened);
    connect(pStatus, &S::SIG_VREvent_ConsoleClosed, this, &C::OnConsoleClosed);
    connect(pSystemStatus, &CQVRSystemStatus::SIG_StatusChanged, this, &C::OnSystemStatusChanged);
    connect(pStatus, &S::SIG_VREvent_Compositor_DisplayDisconnected, this,
            &C::OnHeadsetDisplayDisconnected);
    connect(pStatus, &S::SIG_VREvent_Compositor_DisplayReconnected, this,
            &C::OnHeadsetDisplayReconnected);
    connect(pStatus, &S::SIG_VREvent_Compositor_HDCPError, this, &C::OnHDCPError);
    connect(pStatus, &S::SIG_VREvent_Compositor_OutOfVideoMemory, this, &C::OnOutOfVideoMemory);
    connect(pStatus, &S::SIG_VREvent_Compositor_RequestDisconnectReconnect, this,
            &C::OnRequestDisconnectReconnect);
    connect(pStatus, &S::SIG_TetherDisconnected, this, &C::OnHeadsetTetherDisconnected);
    connect(pStatus, &S::SIG_TetherReconnected, this, &C::OnHeadsetTetherReconnected);
    connect(pStatus, &S::SIG_VREvent_Monitor_ShowHeadsetView, this, &C::OnHeadsetViewShowRequested);
    connect(pStatus, &S::SIG_VREvent_Monitor_HideHeadsetView, this, &C::OnHeadsetViewHideRequested);
    connect(pStatus, &S::SIG_VREvent_DesktopMightBeVisible, this, &C::OnDesktopMightBeVisible);
    connect(pStatus, &S::SIG_VREvent_DesktopMightBeHidden, this, &C::OnDesktopMightBeHidden);
    // The same slot follows success and failure alike; it checks for the settings interface
    // itself. On success, Qt calls the slots in the order of connection: this one, then
    // OnPowerSettingsHaveChanged, then StartFrameTiming.
    connect(pRuntime, &CQVRController::SIG_VRInitSuccess, this,
            &C::OnUserInterfaceSectionSettingChanged);
    connect(pRuntime, &CQVRController::SIG_VRInitFail, this,
            &C::OnUserInterfaceSectionSettingChanged);
    connect(pStatus, &S::SIG_VREvent_UserInterfaceSectionSettingChanged, this,
            &C::OnUserInterfaceSectionSettingChanged);
    connect(pRuntime, &CQVRController::SIG_VRInitSuccess, this, &C::OnPowerSettingsHaveChanged);
    connect(pRuntime, &CQVRController::SIG_VRInitSuccess, this, &C::StartFrameTiming);
    connect(pStatus, &S::SIG_VREvent_PowerSettingsHaveChanged, this,
            &C::OnPowerSettingsHaveChanged);
    connect(pRuntime, &CQVRController::SIG_QuarnConnectFinished, this, &C::OnQuarnConnectFinished);
    // Instance() is used here before the base-station controller's Init, which
    // StartRuntimeConnection calls later and only when no known USB device is present.
    connect(CQBaseStationController::Instance(),
            &CQBaseStationController::SIG_BluetoothDriverNeedsInstallation, this,
            &C::OnBluetoothDriverNeedsInstallation);
    connect(m_pNewsRequestManager, &QNetworkAccessManager::finished, this, &C::OnNewsLoaded);
    connect(pStatus, &S::SIG_ChaperoneDataHasChanged, this, &C::OnChaperoneDataHasChanged);
    connect(pStatus, &S::SIG_StatusWindowUpdateRequested, this, &C::UpdateStatusWindow);
    connect(this, &C::SIG_SetupCompleted, this, &C::OnSetupCompleted);
    connect(this, &C::SIG_SetupEnded, this, &C::OnSetupEnded);
    CQVRMessageBox::SetShownCallback([this] { OnVRMessageBoxWasShown(); });
}

void CQStatusPanelController::InitStartup() {
    // The system report shows the frame-drop summary of the frame-timing history, and which base
    // stations the base-station manager knows.
    SetSystemReportHooks(
        {.performanceSummary = [] { return CVRFramePerfStats::Instance()->GetSummary(); },
         .baseStationNames =
             [] {
                 // Nothing at all means the manager isn't running; an empty list means it runs but
                 // knows no stations. emplace() creates the list in place, so the names are
                 // written straight into the result.
                 std::optional<QStringList> names;
                 CQBaseStationController* pStations = CQBaseStationController::Instance();
                 if (pStations->IsInitialized())
                     pStations->GetBaseStationNames(names.emplace());
                 return names;
             }});
    // In setup mode OnSetupEnded does this later.
    if (!m_bSetupMode)
        InitTrayAndStatusWindow();
    // The connection holds the event loop until the system is up, which takes seconds: the tray
    // host gets to embed the icon, and the status window to show, first.
    QueueSlot(k_nTrayShowsFirstMs, "StartRuntimeConnection");
}

// The order matters: the runtime is started before the status controller is initialized, and the
// interfaces fetched further down are available only after a connection. When it failed, the steps
// that need them are skipped and the app stays up without them.
void CQStatusPanelController::StartRuntimeConnection() {
    CQVRController* pRuntime = CQVRController::Instance();
    CQVRStatusController* pStatus = CQVRStatusController::Instance();
    pRuntime->Start(QCoreApplication::arguments());
    pStatus->Init();
    CheckDismissableWarningsAtInit();
    pRuntime->BecomeMasterProcess();

    // Without a connection VRSystem() is null and the shared state isn't tried, so the log line
    // stands only for a real failure of Init.
    if (vr::VRSystem() && !m_webHelperState.Init()) {
        LogInfo("Unable to initialize WebShell shared state\n");
    }
    pStatus->StartStatusChecks();
    CheckDismissableWarningsAtStartup();
    m_pAudioController->Init();

    if (!m_bSetupModeSwitch) {
        // A known USB device takes precedence over a mandatory headset update, so at most one of
        // the two is put to the user here.
        if (pRuntime->AnyKnownUsbDevicePresent()) {
            DisableStatusAlerts();
            OfferFirmwareRecovery();
        } else if (pRuntime->HeadsetNeedsMandatoryUpdate()) {
            DisableStatusAlerts();
            QueueSlot(0, "OnHMDFirmwareMandatoryUpdate");
        }
    }
    // A station radio that sits on the USB bus waiting for recovery is no radio to drive.
    if (!pRuntime->AnyKnownUsbDevicePresent()) {
        // The host is set before Init, so the base-station code can already ask about the system's
        // state and the status window while it starts.
        SetBaseStationHost(&CStatusPanelBaseStationHost::Instance());
        CQBaseStationController* pBaseStations = CQBaseStationController::Instance();
        pBaseStations->Init();
        if (vr::VRSettings() && vr::VRSettings()->GetBool("driver_farspire", "enableBluetooth"))
            pBaseStations->SetActive(true);
    }

    // Null without a connection; the headset view and the graph then keep their current state.
    if (vr::IVRSettings* pSettings = vr::VRSettings()) {
        const bool bVisible = pSettings->GetBool("lumetra", "showMirrorView", nullptr);
        const int nMode = pSettings->GetInt32("lumetra", "mirrorViewDisplayMode", nullptr);
        const int nEye = pSettings->GetInt32("lumetra", "mirrorViewEye", nullptr);
        SetHeadsetViewState(bVisible, nMode, nEye, false);
        const bool bPerfGraph = pSettings->GetBool("lumetra", "showPerfGraph", nullptr);
        // In setup mode no status window has been made yet, and the graph setting is passed over.
        if (m_pStatusWindow)
            SetPerfGraphVisible(bPerfGraph, false);
    }

    // The interface is looked up first, so a runtime that has no mailbox isn't reported as an
    // error. Only a failed registration is.
    if (vr::VR_GetGenericInterface(vr::IVRMailbox_Version, nullptr) &&
        m_mailbox.Register("statuspanel_controller") != vr::VRMailboxError_None) {
        LogWithLevel(LogLevel_Error, "Failed to initialize mailbox!\n");
    }
}

void CQStatusPanelController::DisableStatusAlerts() {
    // exchange returns the old value, so only the call that really turns the alerts off repaints
    // the window; later calls end here.
    if (!std::exchange(m_bStatusAlertsEnabled, false))
        return;
    if (m_pStatusWindow)
        m_pStatusWindow->update();
}

// The slot must be known to Qt's meta-object system and take no arguments. Only the pointer to its
// name is kept, so pass a string literal or something else that lives until the timer fires.
// Because the controller is the timer's context, a pending call is dropped if the controller is
// destroyed first.
void CQStatusPanelController::QueueSlot(int nDelayMs, const char* pchSlot) {
    QTimer::singleShot(nDelayMs, this, [this, pchSlot] {
        if (!QMetaObject::invokeMethod(this, pchSlot))
            LogWithLevel(LogLevel_Error, "[System] The controller has no slot %s\n", pchSlot);
    });
}

// Searches by object name and returns null for an unknown key, which callers have to check.
QAction* CQStatusPanelController::GetMenuAction(const char* pchKey) const {
    for (QAction* pAction : m_menuActions) {
        if (pAction->objectName() == QLatin1String(pchKey))
            return pAction;
    }
    return nullptr;
}

// Queries.

LumetraSystemState_t CQStatusPanelController::GetSystemState() {
    return Instance()->m_eSystemState;
}

bool CQStatusPanelController::IsInSetupMode() {
    const CQStatusPanelController* pController = Instance();
    // Either sign is enough: the flag from the command line, which lasts until OnSetupEnded, or
    // the Installing state.
    return pController->m_bSetupMode ||
           pController->m_eSystemState == LumetraSystemState_Installing;
}

bool CQStatusPanelController::IsFirstSetup() {
    return Instance()->m_bFirstSetupDetected;
}

bool CQStatusPanelController::IsSystemInNormalState() {
    // Relies on the order of the enum: each state declared before Shutdown counts as normal. A new
    // state's place in the enum decides on which side it falls.
    return GetSystemState() < LumetraSystemState_Shutdown;
}

bool CQStatusPanelController::IsSystemPaused() {
    const LumetraSystemState_t eState = GetSystemState();
    // Also relies on the enum's order. The range takes in the requests at both ends, so the system
    // counts as paused from the moment a pause is asked for until the runtime reports a new status
    // after the unpause. A state added between the two would count as paused too.
    return eState >= LumetraSystemState_PauseRequested &&
           eState <= LumetraSystemState_UnpauseRequested;
}

bool CQStatusPanelController::IsSystemRestarting() {
    return Instance()->m_bRestartPending || GetSystemState() == LumetraSystemState_Restart;
}

bool CQStatusPanelController::IsSystemShuttingDown() {
    const LumetraSystemState_t eState = GetSystemState();
    return eState == LumetraSystemState_Shutdown || eState == LumetraSystemState_ShutdownRequested;
}

bool CQStatusPanelController::IsHeadsetDisplayInExtendedMode() {
    vr::IVRSystem* pSystem = vr::VRSystem();
    if (!pSystem || !pSystem->IsTrackedDeviceConnected(vr::k_unTrackedDeviceIndex_Hmd) ||
        !pSystem->IsDisplayOnDesktop()) {
        return false;
    }
    // A headset with a virtual display component isn't counted as extended, even if its display is
    // reported as part of the desktop.
    return !pSystem->GetBoolTrackedDeviceProperty(
        vr::k_unTrackedDeviceIndex_Hmd, vr::Prop_HasVirtualDisplayComponent_Bool, nullptr);
}

QMenu* CQStatusPanelController::GetMainMenu() {
    // Null until the tray menu has been made. The controller keeps ownership, so callers must not
    // delete it.
    return Instance()->m_pTrayMenu.get();
}

// Windows.

void CQStatusPanelController::OnStatusAction() {
    if (!m_pStatusWindow)
        CreateStatusWindow();
    ToggleStatusWindow();
}

// Uses the window without checking it, so it has to exist; OnStatusAction creates it first. The
// menu's check mark is set in both branches to keep it in step with the window.
void CQStatusPanelController::ToggleStatusWindow() {
    LogInfo("[System] %s the status window\n", m_pStatusWindow->isVisible() ? "Hiding" : "Showing");
    if (m_pStatusWindow->isVisible()) {
        m_pStatusWindow->hide();
        m_pStatusBarAction->setChecked(false);
    } else {
        m_pStatusWindow->ShowInFront();
        m_pStatusBarAction->setChecked(true);
    }
}

void CQStatusPanelController::CreateStatusWindow() {
    m_pStatusWindow = new CQLumetraStatusWindow();
    m_pStatusWindow->SetHub(&CStatusPanelWindowHub::Instance());
    // The menu and the icon are handed over as they are now. If they haven't been made yet, the
    // window gets null for them.
    m_pStatusWindow->SetMainMenu(m_pTrayMenu.get());
    m_pStatusWindow->SetSystemTrayIcon(m_pTrayIcon);
    connect(this, &CQStatusPanelController::SIG_DesktopStylesheetHasChanged, m_pStatusWindow,
            &CQLumetraStatusWindow::OnDesktopStylesheetHasChanged);
    // Room setup and the scene application change what the alert, the warnings and the
    // application line say.
    connect(this, &CQStatusPanelController::SIG_ApplicationStateHasChanged, m_pStatusWindow,
            &CQLumetraStatusWindow::OnUpdateStatusAlertAndDismissableWarning);
    connect(this, &CQStatusPanelController::SIG_ApplicationStateHasChanged, m_pStatusWindow,
            &CQLumetraStatusWindow::OnApplicationStateHasChanged);
    // The signal connected below reports only later changes, so the current state is shown once by
    // hand.
    m_pStatusWindow->ShowDisplayState(m_eSystemState, GetSystemStateText(m_eSystemState));
    // The window is the context of this connection, so Qt removes it when the window is destroyed
    // and the raw pointer in the lambda isn't used after that.
    connect(this, &CQStatusPanelController::SIG_LumetraSystemStateChanged, m_pStatusWindow,
            [pWindow = m_pStatusWindow.data()](LumetraSystemState_t, LumetraSystemState_t eNew) {
                pWindow->ShowDisplayState(eNew, GetSystemStateText(eNew));
            });
}

void CQStatusPanelController::OnLegacySettingsAction() {
    // Made on the first request and then kept, so later requests bring the same window to the
    // front. The two methods below rely on this: after the call the pointer is set.
    if (!m_pLegacySettingsWindow) {
        m_pLegacySettingsWindow = new CQDiagnosticsWindow();
        m_pLegacySettingsWindow->setWindowFlags(m_pLegacySettingsWindow->windowFlags() &
                                                ~Qt::WindowContextHelpButtonHint);
    }
    ShowAndActivateWindow(m_pLegacySettingsWindow);
}

bool CQStatusPanelController::OpenConfigureBaseStations() {
    OnLegacySettingsAction();
    return m_pLegacySettingsWindow->OpenConfigureBaseStations();
}

bool CQStatusPanelController::OpenContinueBaseStationUpdate() {
    OnLegacySettingsAction();
    return m_pLegacySettingsWindow->OpenContinueBaseStationUpdate();
}

// Connected to SIG_VRInitSuccess, so it runs after each successful connection and not just the
// first.
void CQStatusPanelController::StartFrameTiming() {
    CQVRFrameListener::Instance()->Start();
    CVRFramePerfStats::Instance()->Enable();
    CVRTimingHistory::Instance()->UpdateStateFromSettings();
}

void CQStatusPanelController::OpenSystemReportForAutoGeneration() {
    // A visible report window is taken as still in use and left to finish. One that is hidden is
    // deleted and replaced, so each automatic report starts from a new window; deleting null on
    // the first call does nothing.
    if (m_pAutoSystemReportWindow && m_pAutoSystemReportWindow->isVisible())
        return;
    delete m_pAutoSystemReportWindow;
    m_pAutoSystemReportWindow = new CQVRSystemReportWindow(nullptr, {}, QString(), true);
    connect(m_pAutoSystemReportWindow, &CQVRSystemReportWindow::SIG_AutoGenerationCompleted, this,
            &CQStatusPanelController::OnSystemReportReady);
}

// Called when the system pauses. The windows are hidden, not destroyed, so they keep their
// content. The status window is left out and stays as it is.
void CQStatusPanelController::HideAllNonEssentialWindows() {
    if (m_pLegacySettingsWindow)
        m_pLegacySettingsWindow->hide();
    if (m_pFrameTimingWindow)
        m_pFrameTimingWindow->hide();
    if (m_pSystemReportWindow)
        m_pSystemReportWindow->hide();
    if (m_pPlaylistEditor)
        m_pPlaylistEditor->hide();
    if (m_pPlaylistPlayer)
        m_pPlaylistPlayer->hide();
}

void CQStatusPanelController::OnUserInterfaceSectionSettingChanged() {
    vr::IVRSettings* pSettings = vr::VRSettings();
    // Both are ordinary cases: the slot also runs after a failed connection, and in setup mode
    // there's no status window yet.
    if (!pSettings || !m_pStatusWindow)
        return;
    m_pStatusWindow->SetAlwaysOnTop(
        pSettings->GetBool("userinterface", "StatusAlwaysOnTop", nullptr));
}

void CQStatusPanelController::OnVRMessageBoxWasShown() {
    if (m_pStatusWindow)
        m_pStatusWindow->ReassertTopmost();
}

void CQStatusPanelController::UpdateStatusWindow() {
    if (!m_pStatusWindow || !m_pStatusWindow->isEnabled())
        return;
    m_pStatusWindow->OnUpdateStatusAlertAndDismissableWarning();
    m_pStatusWindow->UpdateApplicationLabel();
}

void CQStatusPanelController::RefreshStatusWindowAlerts() {
    // Once DisableStatusAlerts has run, this does nothing. State changes still reach the window
    // through the connection made in CreateStatusWindow.
    if (!m_bStatusAlertsEnabled || !m_pStatusWindow)
        return;
    m_pStatusWindow->ShowDisplayState(m_eSystemState, GetSystemStateText(m_eSystemState));
}

void CQStatusPanelController::OnPerfGraphTimer() {
    if (m_pHeadsetWarning)
        m_pHeadsetWarning->Update();
}

void CQStatusPanelController::OnToggleHeadsetView() {
    qDebug(m_bHeadsetViewVisible ? "CQStatusPanelController::OnHideHeadsetView"
                                 : "CQStatusPanelController::OnShowHeadsetView");
    // Only the visibility flips; the display mode and the eye are passed on unchanged.
    SetHeadsetViewState(!m_bHeadsetViewVisible, m_nHeadsetViewDisplayMode, m_nHeadsetViewEyeMode,
                        true);
}

void CQStatusPanelController::OnToggleDashboardAction() {
    Json::Value message(Json::objectValue);
    message["type"] = "system_dashboard_toggle";
    // Needs the mailbox that StartRuntimeConnection registers. A failed send is only logged, and
    // the dashboard stays as it was.
    if (m_mailbox.SendJsonMessage("scenemixer_systemlayer", message) != vr::VRMailboxError_None)
        LogInfo("[System] Unable to toggle the dashboard\n");
}

void CQStatusPanelController::EmitSetupEnded() {
    // OnSetupEnded is connected to this signal, so the call also takes the controller out of setup
    // mode.
    emit SIG_SetupEnded();
}

void CQStatusPanelController::IdentifyController(uint32_t unDevice) {
    // One sequence at a time: a request that comes while pulses are still being sent is ignored,
    // even for another device.
    if (m_pIdentifyTimer)
        return;
    m_unIdentifyTarget = unDevice;
    m_nIdentifyCount = 0;
    // Armed again after each pulse, never catching up on a late one: two pulses closer than the
    // runtime's shortest interval would lose the second.
    m_pIdentifyTimer = new QTimer(this);
    m_pIdentifyTimer->setSingleShot(true);
    m_pIdentifyTimer->setTimerType(Qt::PreciseTimer);
    connect(m_pIdentifyTimer, &QTimer::timeout, this,
            &CQStatusPanelController::OnIdentifyControllerHelper);
    m_pIdentifyTimer->start(k_nIdentifyIntervalMs);
}

void CQStatusPanelController::OnIdentifyControllerHelper() {
    if (vr::IVRSystem* pSystem = vr::VRSystem()) {
        pSystem->TriggerHapticPulse(m_unIdentifyTarget, 0, k_usIdentifyPulseMicroseconds);
        // Counts only pulses that were sent. While there is no VRSystem the timer keeps arming
        // itself again, and the sequence goes on once the interface is back.
        ++m_nIdentifyCount;
    }
    if (!m_pIdentifyTimer)
        return;
    // After the 50th pulse the count is 50, and 50 <= 50 arms the timer once more. After the 51st
    // the test fails and the sequence ends.
    if (m_nIdentifyCount <= k_nIdentifyLastPulse) {
        m_pIdentifyTimer->start();
        return;
    }
    // This slot runs from the timer's own timeout signal, so deleting the timer directly would
    // destroy the sender while it is still emitting. Clearing the pointer at once lets
    // IdentifyController start a new sequence without waiting for the deletion.
    m_pIdentifyTimer->deleteLater();
    m_pIdentifyTimer = nullptr;
}

void CQStatusPanelController::OnCheckForSharedMemoryChanged() {
    if (m_pSecondInstance)
        m_pSecondInstance->OnCheckForSharedMemoryChanged();
}

void CQStatusPanelController::OnLogMessage(uint64_t, const char* pchLogName,
                                           uint32_t unMilliseconds, int32_t nLevel,
                                           const char* pchLine) {
    // Lines that arrive while there's no control panel interface are dropped, not kept for later.
    if (vr::IVRControlPanel* pControlPanel = vr::VRControlPanel()) {
        pControlPanel->LogMessageToServer(0, pchLogName, unMilliseconds,
                                          static_cast<uint32_t>(nLevel), pchLine);
    }
}
