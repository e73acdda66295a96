#pragma once

#include "outside/quarninterfaces.h"
#include "statuspanel/runtime/systemprocesskeeper.h"
#include "statuspanel/runtime/usbrecoveryscan.h"
#include "statuspanel/store/quarninitworker.h"
#include "statuspanel/store/vrstatstracker.h"
#include "tandril/initerror.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>

class CQQuarnInitWorker;
class QOffscreenSurface;
class QOpenGLContext;
class QThread;
class QTimer;

/// The status app's connection to the running system, one per process and on the GUI thread.
/// It connects as the status application, starts the compositor, makes this process the master
/// process whose quit ends the system, and keeps what its start found on the USB bus. It also
/// holds the connection to the store client, made on the worker thread "QuarnInitWorker", and the
/// session statistics.
class CQVRController : public QObject {
    Q_OBJECT

public:
    /// Created on first use; lives until the process ends.
    static CQVRController* Instance();

    ~CQVRController() override;

    /// Reads its switches from the arguments ("-nocompositor", "-nomaster"), connects, and scans
    /// the USB devices for any that need their firmware recovered. True when the system is up
    /// without an error.
    bool Start(const QStringList& arguments);

    /// Connects as the status application and, unless "-nocompositor" was given, starts the
    /// compositor. A running server that this controller reached already is kept: only while it
    /// waits for its headset, or streams it, is its start-up for the status app run once more and
    /// its headset's error read again. Emits SIG_VRInitSuccess, or SIG_VRInitFail on any error,
    /// also while connected to a server that waits for its headset. True without an error.
    bool ConnectToRuntime();

    /// Unless "-nomaster" was given, makes this process the master process. False when the
    /// control panel cannot be had; true without asking with "-nomaster".
    bool BecomeMasterProcess();

    /// Ends the connection: the statistics of the run are written and sent, and unless the status
    /// app restarts itself it waits while the server still runs: every 100 ms, at most 50 times.
    /// Then the store client is let go and the worker thread ends. A later connection starts all
    /// of it again; a connection that was shut down already has nothing more to end.
    void Shutdown(bool bRestartingSelf = false);

    bool IsConnected() const { return m_bConnected; }

    /// The connection's error, or the headset's when the connection is up: 0 none, 108 no
    /// headset.
    vr::EVRInitError GetCurrentInitError() const { return m_eInitError; }
    vr::EVRInitError GetCompositorInitError() const { return m_eCompositorError; }

    /// True when connected without any error and the compositor's interface can be had.
    bool GetCompositor();

    /// True when the system's device 0 is a headset.
    bool IsHmdPresent() const;

    /// A headset may come back on its own: one was awaited at the start, or the wireless
    /// streaming driver brings it.
    bool IsReconnectionAllowed();
    /// The wireless headset was missing at the start, or the streaming driver brings it.
    bool ExpectWirelessHeadset();
    /// Whether the headset runs on the wireless streaming driver; read until it is known.
    bool CheckHmdDriverName();

    /// Whether the headset is tracked by base stations; read until it could be.
    bool IsFarspireHeadset();

    /// The settings "LastKnown"/"HMDManufacturer" and "HMDModel" as last read: empty when no
    /// headset was ever recorded. Read at each connection and again when the section changes.
    const QString& GetLastKnownHmdManufacturer() const { return m_sLastKnownManufacturer; }
    const QString& GetLastKnownHmdModel() const { return m_sLastKnownModel; }
    void ReloadLastKnownHmd();

    /// Keeps the last three scene applications, most recent last; an empty key is ignored and a
    /// known one moves to the end.
    void AddRecentSceneApplication(const QString& sAppKey);
    const QStringList& GetRecentSceneApplications() const { return m_recentSceneApplications; }

    /// A headset that came back: the connection is announced as established once more, the
    /// headset's error read again and the dashboard started.
    void OnHmdReconnected();

    /// What starts the processes of the system again that the status app's start-up started.
    CQSystemProcessKeeper& GetProcessKeeper() { return m_processKeeper; }

    /// The status app's OpenGL context, which shares its objects with the process's others;
    /// made on first use with a hidden surface. Null where OpenGL is not to be had.
    QOpenGLContext* GetOpenGLContext();

    /// Whether this process has the machine's administrator's rights: it runs as root.
    static bool IsUserAdmin();

    /// What the last USB scan found.
    bool AnyKnownUsbDevicePresent() const { return m_usbScan.AnyNeedsRecovery(); }
    bool NeedsFirmwareRecovery(EUsbRecoveryKind eKind) const {
        return m_usbScan.NeedsRecovery(eKind);
    }
    bool HeadsetNeedsMandatoryUpdate() const { return m_bHeadsetUpdateForced; }
    void ScanUsbDevices();

    /// The store client was asked to start, or was seen to stop: a connection may be tried
    /// again. A successful connection sets this too; the store client's closing clears it.
    void MarkQuarnStartRequested() { m_bQuarnReconnectArmed = true; }

    /// Asks the worker to connect the store client, unless a device waits for its firmware, the
    /// status app runs with "-tandril" or a connection is asked for already.
    void RequestQuarnConnect();
    void DisconnectFromQuarn();
    bool CanConnectToQuarn() const { return m_bQuarnReconnectArmed && !m_bQuarnConnected; }
    bool IsQuarnConnected() const { return m_bQuarnConnected; }
    /// The connect worker's attempts so far; none before the first.
    QuarnConnectAttempts_t GetQuarnConnectAttempts() const;
    /// The signed-in account's id in decimal, empty before a connection found one.
    std::string GetQuarnAccountId() const;
    /// Empty when not connected or on the default branch.
    QString GetQuarnBetaName() const;
    QString GetQuarnUniverseName() const;
    bool IsQuarnBetaUniverse() const;
    bool IsQuarnPublicUniverse() const;
    /// On the beta universe, or on a branch other than the default one.
    bool IsNonDefaultQuarnBranch() const;

    /// Switches the firmware manifest's beta override on for the store's beta universe and for a
    /// runtime built with a version file; never off.
    void UpdateFirmwareManifestBetaOverride() const;

    /// The text of the status window's menu button: the title, with the store branch when it is
    /// not the default one, and the runtime's version. The optional parts get the branch, the
    /// title, whether the version with its build could not be read, and the store app id.
    QString BuildStatusMenuButtonText(QString* psBranch = nullptr, QString* psTitle = nullptr,
                                      bool* pbVersionError = nullptr,
                                      uint32_t* punAppId = nullptr) const;

    CVRStatsTracker& GetStatsTracker() { return m_statsTracker; }

    /// The headset's tracking system as the last connection read it; "no driver" before a
    /// connection and after one failed.
    QString GetDriverText() const;

public slots:
    /// Shuts the connection down as Shutdown does, waiting for the server to end, and starts it
    /// again as Start did; the status controller then builds its devices' states afresh. Put off
    /// while the store client closes: false then, and nothing changed.
    bool OnRestart();

signals:
    void SIG_VRInitSuccess();
    void SIG_VRInitFail();
    void SIG_DoConnectToQuarn();
    void SIG_DoDisconnectFromQuarn();
    void SIG_QuarnConnectFinished(bool bSuccess);
    /// OnRestart connected again: the states of the devices of the old run are gone.
    void SIG_RuntimeRestarted();

private slots:
    void OnTimeoutRunQuarnCallbacksTimer();
    void OnQuarnConnectFinished(bool bSuccess);
    void OnQuarnDisconnectFinished();

private:
    CQVRController();

    /// Registers the statistics mailbox and, when the store client runs, asks for its connection.
    void ConnectStoreAndStatistics();
    void StartQuarnWorker();
    void StopQuarnWorker();
    /// 0 while not connected.
    int32_t GetQuarnUniverse() const;

    enum class EConnection {
        Failed,
        Made,
        /// The loader reaches a running server already, and nothing was asked of it.
        LeftAsItWas,
    };
    /// The connection itself, without the compositor.
    EConnection ConnectRuntime();
    /// A server runs and the loader reaches it already.
    static bool IsRuntimeUp();
    /// Initialises the loader as the status application; shut down again on any error.
    vr::EVRInitError InitializeLoader();
    /// The client library's start, tried again while a server that is shutting down refuses it:
    /// once that server has ended, the library starts a new one.
    vr::EVRInitError InitializeOnceTheOldServerHasEnded();
    /// What a connection whose error is recorded now tells the windows and the log.
    bool AnnounceConnection();
    static QString Translate(const char* pchToken);

    bool StartCompositor();
    /// Moves a setting that the app kept in its own store to the runtime's, once.
    void MoveBluetoothSettingToRuntime();
    void RefreshHeadsetError();
    void FetchChaperoneInterfaces();
    /// The status app's start-up, once more; false without a connection.
    bool LaunchSystemAgain();

    bool m_bNoCompositor = false;
    bool m_bNoMaster = false;
    bool m_bConnected = false;
    /// A connection was tried since the last Shutdown, whatever its outcome.
    bool m_bInitAttempted = false;
    /// Start has connected the store and the statistics; a later connection does that itself.
    bool m_bStarted = false;
    QStringList m_startArguments; ///< What Start read its switches from, for a restart.
    bool m_bRuntimeOnly = false;  ///< "-tandril" without "-quarn": the store client is left alone.
    bool m_bQuarnConnected = false;
    bool m_bQuarnConnectRequested = false;
    bool m_bSubscribedToInternalApp = false;
    bool m_bRunQuarnCallbacks = false;
    bool m_bQuarnReconnectArmed = true;
    std::optional<CQuarnCallback<QuarnShutdown_t>> m_quarnShutdown;
    QTimer* m_pQuarnCallbackTimer = nullptr; ///< A child; only while connected.
    bool m_bWaitingForHeadset = false;       ///< The start found no headset, or not yet.
    bool m_bWirelessHeadsetMissing = false;  ///< The start found the wireless headset missing.
    bool m_bHeadsetUpdateForced = false;
    std::string m_sStartupInfo;
    std::string m_sActualTrackingSystem;    ///< Empty until it could be read.
    std::optional<bool> m_bFarspireHeadset; ///< Nothing until the tracking system was read.
    QString m_sLastKnownManufacturer;
    QString m_sLastKnownModel;
    std::optional<QString> m_sDriverText; ///< Nothing until a connection succeeded.
    QStringList m_recentSceneApplications;
    vr::EVRInitError m_eInitError = vr::VRInitError_None;
    vr::EVRInitError m_eCompositorError = vr::VRInitError_None;
    CUsbRecoveryScan m_usbScan;
    CQSystemProcessKeeper m_processKeeper{[this] { return LaunchSystemAgain(); }};
    std::unique_ptr<QOffscreenSurface> m_pGLSurface;
    std::unique_ptr<QOpenGLContext> m_pGLContext;
    bool m_bGLContextTried = false;
    CVRStatsTracker m_statsTracker;
    std::unique_ptr<QThread> m_pQuarnThread;
    CQQuarnInitWorker* m_pQuarnWorker = nullptr; ///< Lives on that thread; deleted with it.
};
