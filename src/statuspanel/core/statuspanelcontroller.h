#pragma once

#include "statuspanel/audio/audiocontroller.h"
#include "statuspanel/core/systemstate.h"
#include "statuspanel/core/webhelperviews.h"
#include "statuspanel/kit/knockknockwindow.h"
#include "statuspanel/window/devicebuttons/statusappactions.h"
#include "statuspanel/window/statuswindow/lumetrastatuswindow.h"
#include "statuspanel/window/vrstate.h"
#include "vrcommon/mailbox/vrmailbox.h"
#include "vrcommon/sharedstate/webhelperstate.h"
#include "vrcore/processlog.h"

#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QSystemTrayIcon>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CQDiagnosticsWindow;
class CQHeadsetViewWindow;
class CQSecondInstanceReceiver;
class CQStatusPanelHeadsetWarning;
class CQVRControllerStatusOverlays;
class CQVRFrameTimingWindow;
class CQVRPlaylistEditor;
class CQVRPlaylistPlayer;
class CQVRSystemReportWindow;
class QAction;
class QLayout;
class QMenu;
class QNetworkAccessManager;
class QPixmap;
class QTimer;

/// The hub of the status app: the tray icon with the main menu and every menu action, the
/// application's windows (made on first need and kept), the system state machine, the reactions
/// to the runtime's events, quit, restart and shutdown, and the mailbox that the app sends from.
/// One object for the process, on the GUI thread; menus, timers and URL commands call its slots
/// by name, so every slot that a table or a queued call names is declared here.
class CQStatusPanelController : public QObject, public ILogListener, public IStatusAppActions {
    Q_OBJECT

public:
    /// Made on first call; lives until the process ends.
    static CQStatusPanelController* Instance();
    ~CQStatusPanelController() override;

    // The state machine. A request made while another change runs is dropped.
    void SetSystemState(LumetraSystemState_t eNewState);
    static LumetraSystemState_t GetSystemState();
    static bool IsInSetupMode();
    static bool IsFirstSetup();
    /// Off, Ready, NotReady, Connecting or Standby: the status window offers its menu only then.
    static bool IsSystemInNormalState();
    static bool IsSystemPaused();
    static bool IsSystemRestarting();
    static bool IsSystemShuttingDown();
    static bool IsHeadsetDisplayInExtendedMode();

    /// The tray's menu, which the status window's menu button carries too.
    static QMenu* GetMainMenu();

    /// Once; the tray icon, its menu, the status window and the headset warning.
    Q_INVOKABLE void InitTrayAndStatusWindow();
    void RestoreStatusWindowVisibility();
    void RestoreWindowVisibility();
    Q_INVOKABLE void RefreshStatusWindowAlerts();
    /// The status window's alert, its row of dismissable warnings and its application line,
    /// anew; nothing while it is missing or disabled.
    void UpdateStatusWindow();
    /// Makes the player if needed and hands it the current playlist; shows it only when asked.
    Q_INVOKABLE void ShowPlaylistPlayer(bool bActivate);
    /// The player, made and shown first when there is none.
    CQVRPlaylistPlayer* GetOrShowPlaylistPlayer();
    /// A playlist that the menu loaded: the editor shows it, and the player starts on it.
    void OnPlaylistLoadedFromMenu();
    Q_INVOKABLE void OpenSystemReportForAutoGeneration();
    Q_INVOKABLE void EmitSetupEnded();
    /// 51 haptic pulses on the device, one every 10 ms; ignored while a sequence runs.
    Q_INVOKABLE void IdentifyController(uint32_t unDevice);
    /// At most once for each process: offers the recovery of the first device kind that needs it.
    void OfferFirmwareRecovery();

    /// Ends the application through the runtime: the control panel quits the system's
    /// processes, and this one goes when the runtime announces the quit.
    void QuitGracefully();
    /// Asks whether to go on while an application runs; false when the user cancelled.
    bool GetRunningAppName(const QString& sTitle, const QString& sFormat);
    /// At quit, when a restart is pending: the restart program starts the system again once this
    /// process has ended.
    void StartRestartProgram();
    /// The restart program and its command line; empty when no runtime folder is registered.
    QStringList GetRestartCommandLine() const;
    bool CanRebootHeadset() const override;

    CQLumetraStatusWindow* GetStatusWindow() const { return m_pStatusWindow; }
    /// The status alert may show: a command can turn it off for the process.
    bool AreStatusAlertsAllowed() const { return m_bStatusAlertsEnabled; }
    /// False with the start-up switch "-nodismissablewarnings".
    bool AreDismissableWarningsEnabled() const { return m_bShowDismissableWarnings; }
    QSystemTrayIcon* GetTrayIcon() const { return m_pTrayIcon; }
    CVRMailbox& GetMailbox() { return m_mailbox; }
    /// The action of a row of the action table, by its key; null for another key.
    QAction* GetMenuAction(const char* pchKey) const;

    // ---- Feature actions ----
    // Defined in the actions_*.cpp files, each beside the others of its feature.

    // Those that URL commands call are invokable by name.
    // The URL handler and the "statuspanel" scheme, registered for the user.
    void CreateURLHandler();

    // Display, headset view and performance graph.
    void SetHeadsetViewState(bool bVisible, int nDisplayMode, int nEyeMode, bool bPersist);
    bool IsHeadsetViewVisible() const { return m_bHeadsetViewVisible; }
    int GetHeadsetViewDisplayMode() const { return m_nHeadsetViewDisplayMode; }
    int GetHeadsetViewEyeMode() const { return m_nHeadsetViewEyeMode; }

    // What the device buttons' menus ask of the app.
    bool IsHeadsetViewShown() const override { return m_bHeadsetViewVisible; }
    void ShowHeadsetView(bool bShow) override {
        SetHeadsetViewState(bShow, m_nHeadsetViewDisplayMode, m_nHeadsetViewEyeMode, true);
    }
    void SetPerfGraphVisible(bool bVisible, bool bPersist);
    Q_INVOKABLE void MakeCompositorFullscreen();

    // Safe mode, resets and runtime paths.
    Q_INVOKABLE bool ResetCompleteSetup(bool bAsk);
    Q_INVOKABLE void ResetQtSettings();
    bool ResetRuntimeBasedOnExecutable();
    void ShowInExplorer(const QString& sPath);

    // Power scheme.
    void ApplyPowerSchemeOverride();
    void RestorePowerScheme();

    // Room setup, tutorial and launches.
    /// Refused while the system installs or starts, unless forced.
    Q_INVOKABLE bool LaunchApplicationByKey(const QString& sAppKey, bool bForce);
    /// Whether the first-setup windows have been shown, so that room setup may run from them.
    Q_INVOKABLE bool IsFirstSetupUIShown() const;
    static bool IsRoomSetupRunning();
    /// Shows the entries of room setup, the tutorial and the media player only where their
    /// application is installed, and room setup only where the driver supplies no play area.
    void ShowLaunchActionsThatCanRun();

    // Maintenance and store.
    Q_INVOKABLE void CalibrateControllerTrackpad(unsigned unDeviceIndex);
    Q_INVOKABLE void StartQuarnClient();

    // Menu contents.
    static void SetLayoutWidgetsVisible(QLayout* pLayout, bool bVisible);

private:
    /// What the status window shows of the running applications, from the 300 ms poll.
    struct ApplicationState_t {
        bool bBoundsVisible = false;
        bool bAsyncReprojection = false;
        bool bMotionSmoothing = false;
        bool bPresentedMoreThanOnce = false;
        bool bDashboardVisible = false;
        bool operator==(const ApplicationState_t&) const = default;
    };
    void StartRoomSetupForPlayArea(int nCalibrationState);

    bool m_bFirstUniverseChangePending = true;
    bool m_bRoomSetupLaunchedByPlayAreaCheck = false;
    bool m_bFirmwareReminderRequested = false;
    ApplicationState_t m_applicationState;

public slots:
    // ---- Feature actions ----
    void ChangeDirectMode(bool bEnable, bool bShowUI = true);
    void OnSwitchRefreshRate();
    void OnShowHeadsetView();
    void OnHideHeadsetView();
    void OnShowPerfGraph();
    void OnHidePerfGraph();

    void ChangeSafeMode(bool bEnable, bool bShowUI = true);
    void OnEnableSafeMode();
    void OnDisableSafeMode();
    void OnResetCameraSettings();
    void OnResetCollisionBoundsSettings();
    void OnResetCompositorBackgroundSettings();
    void OnResetRuntimeBasedOnStatusPanelAndQuit();
    void OnShowLogDirectoryAction();
    void OnSetConfigDirectoryWithDialogAction();
    void OnSetLogDirectoryWithDialogAction();

    void OnPowerSettingsHaveChanged();

    void OnQuarnConnectFinished(bool bSuccess);
    void OnNewsLoaded(QNetworkReply* pReply);

    void OnRunRoomSetupAction();
    void OnRunTutorialAction();
    void OnRunMediaPlayerAction();
    void OnSetupRunRoomSetup();
    void OnChaperoneUniverseHasChanged();
    void OnChaperoneDataHasChanged();
    void OnCheckRoomSetupIsStillRunning();
    void OnApplicationStateTimerTimeout();
    void CheckFirmwareUpdateReminder();
    void OnWebsiteAction();

    void OnRemoveAllRelevantUSBDevices();
    void OnDisableEnhancedPowerManagement();
    void OnSetAppContainerPermissions();
    void OnSetAsDefaultXrRuntime();
    void OnBluetoothDriverNeedsInstallation(bool bIsUpdate);

    void OnBrowseCraftyardItemAction();
    void OnShowUploadCraftyardItemDialogAction();
    void OnShowEditCraftyardItemDialogAction();
    void OnRunCraftyardToolsAction();
    void OnViewCraftyardWikiAction();
    void OnAboutToShowCraftyardMenu();

    void OnAboutToShowTrayMenu();
    void OnAboutToShowDevicesMenu();
    void OnAboutToShowDeveloperMenu();
    void OnAboutToShowWebDevToolsMenu();
    void OnSettingsAction();
    void OnShowControllerBindingAction();
    void OnShowManageTrackersAction();
    void OnOpenDebugCommands();
    void OnOpenWebDevTools(int nBrowserIdentifier);
    void OnOpenWebConsole();
    void OnOpenOverlayViewer();
    void OnOpenFrameTiming();
    void OnOpenSystemReportViewer();
    void OnCreateSystemReportAction();
    void OnSystemReportReady();
    void OnDisplayFrameTimingAction();
    void OnReportABugAction();
    void OnCrashAction();
    void OnRecenterAction();
    void OnBluetoothSettingsAction() override;
    void OnBaseStationSettingsAction() override;
    /// Deep links into the settings window's base-station page; false while Bluetooth is off.
    bool OpenConfigureBaseStations();
    bool OpenContinueBaseStationUpdate();
    void OnAboutAction();
    void OnShowKnockKnockAction() override;
    void OnDoKnockKnockAction();
    void OnIconActivated(QSystemTrayIcon::ActivationReason eReason);
    void OnDesktopMightBeVisible();
    void OnDesktopMightBeHidden();
    void OnConsoleOpened(vr::WebConsoleHandle_t hWebConsole);
    void OnConsoleClosed(vr::WebConsoleHandle_t hWebConsole);
    void CheckDismissableWarningsAtInit();
    void CheckDismissableWarningsAtStartup();

    void OnFirmwareWizardAction();
    void OnHMDFirmwareMandatoryUpdate();
    void OnHMDFirmwareRecovery();
    void OnSentrelFirmwareRecovery();
    void OnControllerFirmwareRecovery();
    void OnDongleFirmwareRecovery();
    void OnDongleV2FirmwareRecovery();
    void OnGenericTrackerFirmwareRecovery();
    void OnSentrelV3FirmwareRecovery();
    void OnOnyxaCameraFirmwareRecovery();
    void OnPairingWizardAction();

    void OnAboutToShowRecentPlaylistMenu();
    void OnRecentPlaylistPlayerAction();
    void OnClearRecentPlaylistPlayerAction();
    void OnOpenPlaylistPlayerAction();
    void OnRunPlaylistPlayerAction();
    // ---- End of the feature actions ----

    // Start-up and end.
    bool Init();
    void InitStartup();
    /// The rest of the start-up, once the tray shows: the runtime connection and what needs it.
    void StartRuntimeConnection();
    void Shutdown();
    void OnAboutToQuit();
    void OnCheckForSharedMemoryChanged();

    // Windows.
    void OnStatusAction();
    void OnLegacySettingsAction();
    void OnPlaylistEditorAction();
    void OnPlaylistPlayerGotoFirst();
    void OnPlaylistPlayerNext();
    void OnPlaylistPlayerPause();
    void HideAllNonEssentialWindows();
    void OnUserInterfaceSectionSettingChanged();
    void OnVRMessageBoxWasShown();
    void OnPerfGraphTimer();
    /// Once the runtime is connected: the frame listener polls, the statistics count, and the
    /// history reads its settings.
    void StartFrameTiming();
    void OnToggleHeadsetView();
    void OnToggleDashboardAction();
    void OnIdentifyControllerHelper();
    void OnVREventStatusUpdate(vr::EVRState eState);
    void OnReloadStylesheets();
    void OnTrayHostCheck();

    // The state machine.
    void OnSystemStatusChanged();
    void OnStartConnectingState();
    void OnSetupCompleted();
    void OnSetupEnded();
    void OnTenSecondsSinceStartup();
    void OnStopLumetraAction();
    void OnStartLumetraAction();
    void InitiateSystemPause();
    void InitiateSystemUnpause();

    // Runtime events, quit and restart.
    void OnVREventQuit(bool bConnectionLost, bool bForced);
    void OnVREventRestartRequested(QString sSource, QString sReason, QString sExecutable,
                                   QString sArguments, QString sWorkingDirectory);
    void OnDriverRequestedQuit();
    void OnTrackedDeviceActivated(vr::TrackedDeviceIndex_t unDevice);
    void OnHeadsetDisplayDisconnected();
    void OnHeadsetDisplayReconnected();
    void OnRequestDisconnectReconnect();
    void OnHeadsetTetherDisconnected();
    void OnHeadsetTetherReconnected();
    void OnHDCPError(vr::EHDCPError eCode);
    void OnOutOfVideoMemory();
    void OnSceneApplicationUsingWrongGraphicsAdapter(int nPid);
    void OnSceneFocusChanged(int nNewPid, int nOldPid);
    void OnSceneApplicationChanged(int nNewPid, int nOldPid);
    void OnHeadsetViewShowRequested();
    void OnHeadsetViewHideRequested();
    void OnQuitAction();
    void RequestSystemShutdown();
    bool RequestSystemShutdown_UserCanCancel();
    void RestartSystem(const QString& sExecutable = {}, const QString& sArguments = {},
                       const QString& sWorkingDirectory = {});
    void RestartSelf();
    void OnRebootHMDUserCanCancel() override;
    void InitiateSystemShutdown();
    void OnWaitForFinalInteractions();

signals:
    void SIG_LumetraSystemStateChanged(LumetraSystemState_t eOldState,
                                       LumetraSystemState_t eNewState);
    void SIG_DesktopStylesheetHasChanged();
    void SIG_SetupCompleted();
    void SIG_SetupEnded();
    void SIG_ApplicationStateHasChanged();
    void SIG_HeadsetViewEyeChanged();

private:
    CQStatusPanelController();

    // ILogListener: the process's lines go to the runtime's log while a web console is open.
    void OnLogMessage(uint64_t ulContext, const char* pchLogName, uint32_t unMilliseconds,
                      int32_t nLevel, const char* pchLine) override;

    void ReadSwitches(const QStringList& arguments);
    /// Makes the headset view window on first use, with its four requests connected.
    void ShowHeadsetViewWindow(bool bFullscreen);
    void ConnectSignals();
    void StartSecondInstanceSegment();
    void CreateMenuActions();
    void BuildTrayMenu();
    /// The web helper's views as its shared block lists them now; none while it is not open.
    std::vector<WebHelperView_t> ReadWebHelperViews() const;
    /// The clock and battery on the status display of each controller that has one.
    void CreateControllerStatusOverlays();
    void CreateStatusWindow();
    void ToggleStatusWindow();
    void ApplyTrayAvailability(bool bAvailable);
    void DisableStatusAlerts();
    /// Queues a slot of this object by name on the GUI thread.
    void QueueSlot(int nDelayMs, const char* pchSlot);
    void RequestRestart(bool bRestartSelf, const QString& sExecutable, const QString& sArguments,
                        const QString& sWorkingDirectory);
    /// Logs the change and does what its rule says.
    void ApplyTransition(LumetraSystemState_t eOldState, LumetraSystemState_t eNewState);
    void StopControllerTimers();

    // Switches, read at construction.
    bool m_bSetupModeSwitch = false;
    bool m_bSetupMode = false;
    bool m_bShowStatusSwitch = false;
    bool m_bShowPlayerSwitch = false;
    bool m_bForceStatusSwitch = false;
    bool m_bShowDismissableWarnings = true;
    bool m_bShowPlaylistMenu = false;

    // State.
    bool m_bInitialized = false;
    LumetraSystemState_t m_eSystemState = LumetraSystemState_Off;
    bool m_bInTransition = false;
    bool m_bTenSecondsElapsed = false;
    bool m_bFirmwareRecoveryOffered = false;
    bool m_bStatusAlertsEnabled = true;
    bool m_bSetupCompleted = false;
    bool m_bFirstSetupDetected = false;
    bool m_bTrayBuilt = false;
    bool m_bTrayAvailable = false;
    bool m_bHadStatusGeometry = false;
    bool m_bQuitFromMenu = false;
    bool m_bRestartPending = false;
    bool m_bRestartSelf = false;
    QString m_sRestartOverrideExecutable;
    QString m_sRestartOverrideArguments;
    QString m_sRestartOverrideWorkingDirectory;
    bool m_bConnectingStarted = false;
    bool m_bFirmwareReminderRan = false;

    // The headset view, owned by SetHeadsetViewState.
    bool m_bHeadsetViewVisible = false;
    int m_nHeadsetViewDisplayMode = 0;
    int m_nHeadsetViewPreviousDisplayMode = 0;
    int m_nHeadsetViewEyeMode = -1;

    std::unique_ptr<QObject> m_pURLHandler; ///< A CQStatusPanelURLHandler.

    // The tray and its menus; the actions are children of the controller.
    QSystemTrayIcon* m_pTrayIcon = nullptr;
    std::unique_ptr<QMenu> m_pTrayMenu;
    QMenu* m_pPlaylistMenu = nullptr;
    QMenu* m_pRecentPlaylistsMenu = nullptr;
    QMenu* m_pDevicesMenu = nullptr;
    QMenu* m_pCraftyardMenu = nullptr;
    QMenu* m_pDeveloperMenu = nullptr;
    QMenu* m_pWebDevToolsMenu = nullptr;
    QMenu* m_pHelpMenu = nullptr;
    QAction* m_pPlaylistMenuAction = nullptr;
    QAction* m_pWebDevToolsMenuAction = nullptr;
    QAction* m_pRebootSeparator = nullptr;
    QList<QAction*> m_menuActions; ///< In the order of the action table.
    QAction* m_pStatusBarAction = nullptr;
    QList<QAction*> m_dynamicDeviceActions;
    QList<QAction*> m_dynamicWebToolActions;

    // Windows: each made on first need and kept. Shutdown nulls the ones it deletes, since
    // the headset view's state is applied once more after it.
    QPointer<CQDiagnosticsWindow> m_pLegacySettingsWindow;
    QPointer<CQLumetraStatusWindow> m_pStatusWindow;
    QPointer<CQVRSystemReportWindow> m_pSystemReportWindow;
    QPointer<CQVRFrameTimingWindow> m_pFrameTimingWindow;
    QPointer<CQVRPlaylistEditor> m_pPlaylistEditor;
    QPointer<CQVRPlaylistPlayer> m_pPlaylistPlayer;
    QPointer<CQKnockKnockWindow> m_pKnockKnockWindow;
    QPointer<CQHeadsetViewWindow> m_pHeadsetViewWindow;
    QPointer<CQVRSystemReportWindow> m_pAutoSystemReportWindow;
    std::unique_ptr<CQStatusPanelHeadsetWarning> m_pHeadsetWarning;
    std::unique_ptr<CQVRControllerStatusOverlays> m_pControllerStatusOverlays;

    /// The headset audio service's session; a child of the controller.
    CQAudioController* m_pAudioController;
    QNetworkAccessManager* m_pNewsRequestManager;
    std::unique_ptr<CQSecondInstanceReceiver> m_pSecondInstance;
    CSharedBlock<VRWebHelperState_t> m_webHelperState;

    // Timers; the repeating ones are children of the controller.
    QTimer* m_pPerfGraphTimer = nullptr;        ///< 110 ms, precise.
    QTimer* m_pApplicationStateTimer = nullptr; ///< 300 ms, from the connecting state.
    QTimer* m_pIdentifyTimer = nullptr;         ///< 10 ms after each of at most 51 pulses.
    QTimer* m_pTrayHostTimer = nullptr;         ///< Watches for a tray host that comes or goes.
    uint32_t m_unIdentifyTarget = 0;
    int m_nIdentifyCount = 0;

    /// The plan in force before the override; nothing while no override is in force.
    std::optional<std::string> m_sSavedPowerScheme;
    QList<vr::WebConsoleHandle_t> m_openWebConsoles;
    QString m_sTrackingConsolePath;
    CVRMailbox m_mailbox;
};
