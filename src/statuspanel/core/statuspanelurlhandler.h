#pragma once

#include "vrcommon/mailbox/vrmailbox.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <span>

/// Runs the "statuspanel://" commands. The host names the command, the path and the query carry
/// its arguments: `statuspanel://directmode/enable`, `statuspanel://identifycontroller?index=3`.
///
/// Each command is a slot of this class, found by name in one table; most of them hand the work to
/// the controller, whose operations are called by name as well. GUI thread only: the status app's
/// own links are dispatched inside `QDesktopServices::openUrl`, second starts' inside the
/// controller's poll timer.
class CQStatusPanelURLHandler : public QObject {
    Q_OBJECT
public:
    /// One command: the lower-case host and the slot that runs it.
    struct Command_t {
        const char* pchCommand;
        const char* pchSlot;
    };
    static std::span<const Command_t> GetCommands();

    /// The operation of the controller that each command hands its work to: a test calls each.
    static std::span<const char* const> GetControllerOperations();

    /// The controller takes the commands' work; it outlives the handler.
    explicit CQStatusPanelURLHandler(QObject* pController);
    ~CQStatusPanelURLHandler() override;

    /// Has every `QDesktopServices::openUrl` of a "statuspanel" URL in this process come here.
    void RegisterWithDesktopServices();

public slots:
    void OnStatusPanelURL(const QUrl& url);
    /// A URL from a second start, that is from any program of the user's: commands that could
    /// update firmware are refused, and those that wipe the user's setup ask first.
    void OnStatusPanelURLFromExternalSource(const QString& sUrl);

    void OnStartQuarn(const QUrl& url, const QString& strHost, const QString& strPath);
    void OnPlay(const QUrl& url, const QString& strHost, const QString& strPath);
    void OnMakeCompositorFullscreen(const QUrl& url, const QString& strHost,
                                    const QString& strPath);
    void OnRefreshStatus(const QUrl& url, const QString& strHost, const QString& strPath);
    void OnRestartSystem(const QUrl& url, const QString& strHost, const QString& strPath);
    void OnRestartSelf(const QUrl& url, const QString& strHost, const QString& strPath);
    void OnReconnectTrackHub(const QUrl& url, const QString& strHost, const QString& strPath);
    void OnRunApp(const QUrl& url, const QString& strHost, const QString& strPath);
    void OnResetRuntimeBasedOnStatusPanel(const QUrl& url, const QString& strHost,
                                          const QString& strPath);
    void OnResetQtSettings(const QUrl& url, const QString& strHost, const QString& strPath);
    void OnResetSetup(const QUrl& url, const QString& strHost, const QString& strPath);
    void OnResetCollisionBounds(const QUrl& url, const QString& strHost, const QString& strPath);
    void OnResetCompositorBackground(const QUrl& url, const QString& strHost,
                                     const QString& strPath);
    void OnResetCameraSettings(const QUrl& url, const QString& strHost, const QString& strPath);
    void OnRemoveAllRelevantUSBDevices(const QUrl& url, const QString& strHost,
                                       const QString& strPath);
    void OnDisableEnhancedPowerManagement(const QUrl& url, const QString& strHost,
                                          const QString& strPath);
    void OnReloadStylesheets(const QUrl& url, const QString& strHost, const QString& strPath);
    void OnIdentifyController(const QUrl& url, const QString& strHost, const QString& strPath);
    void OnIdentifyBaseStation(const QUrl& url, const QString& strHost, const QString& strPath);
    void OnOpen(const QUrl& url, const QString& strHost, const QString& strPath);
    void OnPlaylist(const QUrl& url, const QString& strHost, const QString& strPath);
    void OnQuit(const QUrl& url, const QString& strHost, const QString& strPath);
    void OnSetupComplete(const QUrl& url, const QString& strHost, const QString& strPath);
    void OnSetupRunRoomSetup(const QUrl& url, const QString& strHost, const QString& strPath);
    void OnSetupEnd(const QUrl& url, const QString& strHost, const QString& strPath);
    void OnSetupShowUI(const QUrl& url, const QString& strHost, const QString& strPath);
    void OnCrash(const QUrl& url, const QString& strHost, const QString& strPath);
    void OnPairingWizard(const QUrl& url, const QString& strHost, const QString& strPath);
    void OnTiming(const QUrl& url, const QString& strHost, const QString& strPath);
    void OnFirmwareUpdate(const QUrl& url, const QString& strHost, const QString& strPath);
    void OnLumetra(const QUrl& url, const QString& strHost, const QString& strPath);
    void OnSystemReport(const QUrl& url, const QString& strHost, const QString& strPath);
    void OnSetConfig(const QUrl& url, const QString& strHost, const QString& strPath);
    void OnSetLog(const QUrl& url, const QString& strHost, const QString& strPath);
    void OnRebootHMDUserCanCancel(const QUrl& url, const QString& strHost, const QString& strPath);
    void OnToggleHDCPCompatibility(const QUrl& url, const QString& strHost, const QString& strPath);
    void OnResetDismissedWarnings(const QUrl& url, const QString& strHost, const QString& strPath);
    void OnIgnoreDismissableWarning(const QUrl& url, const QString& strHost,
                                    const QString& strPath);
    void OnAddDismissableWarning(const QUrl& url, const QString& strHost, const QString& strPath);
    void OnPowerOff(const QUrl& url, const QString& strHost, const QString& strPath);
    void OnCalibrateControllerTrackpad(const QUrl& url, const QString& strHost,
                                       const QString& strPath);
    void OnKnockKnock(const QUrl& url, const QString& strHost, const QString& strPath);
    void OnDirectMode(const QUrl& url, const QString& strHost, const QString& strPath);
    void OnSafeMode(const QUrl& url, const QString& strHost, const QString& strPath);
    void OnRefreshRate(const QUrl& url, const QString& strHost, const QString& strPath);
    void OnOpenXr(const QUrl& url, const QString& strHost, const QString& strPath);
    void OnControlPanel(const QUrl& url, const QString& strHost, const QString& strPath);
    void OnDebugCommands(const QUrl& url, const QString& strHost, const QString& strPath);
    void OnSurpressWarnings(const QUrl& url, const QString& strHost, const QString& strPath);
    void OnResetSurpressedWarnings(const QUrl& url, const QString& strHost, const QString& strPath);
    void OnInstallDriver(const QUrl& url, const QString& strHost, const QString& strPath);
    void OnDriverInstalled(const QUrl& url, const QString& strHost, const QString& strPath);
    void OnTestError(const QUrl& url, const QString& strHost, const QString& strPath);
    void OnSysAgent(const QUrl& url, const QString& strHost, const QString& strPath);
    void OnFirewall(const QUrl& url, const QString& strHost, const QString& strPath);
    void OnOpenSoundControlPanel(const QUrl& url, const QString& strHost, const QString& strPath);

private:
    /// Calls an operation of the controller by name; false, with a log line, when it has none.
    template <typename... Arguments>
    bool CallController(const char* pchOperation, Arguments&&... arguments);
    void RestartSystem();
    /// Shows a message box with one OK button.
    static void ShowInformation(const QString& sTitleToken, const QString& sTextToken,
                                const char* pchIcon);

    QPointer<QObject> m_pController;
    CVRMailbox m_mailbox;
    /// While a second start's URL runs.
    bool m_bFromOutside = false;
};
