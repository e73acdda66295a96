/*
 * Turns "statuspanel" links into actions. A link enters through Qt's desktop services or, from a
 * second start, through the external entry point, which filters it first; both end in
 * OnStatusPanelURL. That method looks up the link's host in a table and invokes the slot named
 * there with the link, the host and the path. Many slots pass the work on to the controller, again
 * by method name, while others use singletons, the VR interfaces or a started program. Slots and
 * operations are matched by text at run time, so the compiler does not notice a renamed method.
 */
#include "statuspanel/core/statuspanelurlhandler.h"

#include "os/names.h"
#include "outside/quarnapi.h"
#include "statuspanel/basestations/basestationcontroller.h"
#include "statuspanel/core/controlpanelprograms.h"
#include "statuspanel/diagnostics/frametiming/timinghistory.h"
#include "statuspanel/firmware/firmwarewizard.h"
#include "statuspanel/kit/vrmessagebox.h"
#include "statuspanel/playlists/playlistcontroller.h"
#include "statuspanel/runtime/vrcontroller.h"
#include "statuspanel/system/firewallrules.h"
#include "statuspanel/window/dismissablewarnings.h"
#include "statuspanel/window/vrstatuscontroller.h"
#include "tandril/internal/appcoreinternal.h"
#include "tandril/tandril_api.h"
#include "vrcommon/names/enumnames.h"
#include "vrcore/elevation.h"
#include "vrcore/log.h"
#include "vrcore/pathregistry.h"
#include "vrcore/process.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMetaMethod>
#include <QThread>
#include <QUrlQuery>

#include <json/value.h>

#include <array>
#include <filesystem>

namespace {

using Command_t = CQStatusPanelURLHandler::Command_t;

constexpr std::array k_commands = {
    Command_t{"startquarn", "OnStartQuarn"},
    Command_t{"play", "OnPlay"},
    Command_t{"makecompositorfullscreen", "OnMakeCompositorFullscreen"},
    Command_t{"refreshstatus", "OnRefreshStatus"},
    Command_t{"restartsystem", "OnRestartSystem"},
    Command_t{"restartself", "OnRestartSelf"},
    Command_t{"reconnecttrackhub", "OnReconnectTrackHub"},
    Command_t{"runapp", "OnRunApp"},
    Command_t{"resetruntimebasedonstatuspanel", "OnResetRuntimeBasedOnStatusPanel"},
    Command_t{"resetqtsettings", "OnResetQtSettings"},
    Command_t{"resetsetup", "OnResetSetup"},
    Command_t{"resetcollisionbounds", "OnResetCollisionBounds"},
    Command_t{"resetcompositorbackground", "OnResetCompositorBackground"},
    Command_t{"resetcamerasettings", "OnResetCameraSettings"},
    Command_t{"removeallrelevantusbdevices", "OnRemoveAllRelevantUSBDevices"},
    Command_t{"disableenhancedpowermanagement", "OnDisableEnhancedPowerManagement"},
    Command_t{"reloadstylesheets", "OnReloadStylesheets"},
    Command_t{"identifycontroller", "OnIdentifyController"},
    Command_t{"identifybasestation", "OnIdentifyBaseStation"},
    Command_t{"open", "OnOpen"},
    Command_t{"playlist", "OnPlaylist"},
    Command_t{"quit", "OnQuit"},
    Command_t{"setup-complete", "OnSetupComplete"},
    Command_t{"setup-runroomsetup", "OnSetupRunRoomSetup"},
    Command_t{"setup-end", "OnSetupEnd"},
    Command_t{"setup-showui", "OnSetupShowUI"},
    Command_t{"crash", "OnCrash"},
    Command_t{"pairingwizard", "OnPairingWizard"},
    Command_t{"timing", "OnTiming"},
    Command_t{"firmwareupdate", "OnFirmwareUpdate"},
    Command_t{"lumetra", "OnLumetra"},
    Command_t{"systemreport", "OnSystemReport"},
    Command_t{"setconfig", "OnSetConfig"},
    Command_t{"setlog", "OnSetLog"},
    Command_t{"reboothmd", "OnRebootHMDUserCanCancel"},
    Command_t{"togglehdcpcompatibility", "OnToggleHDCPCompatibility"},
    Command_t{"resetdismissedwarnings", "OnResetDismissedWarnings"},
    Command_t{"ignoredismissablewarning", "OnIgnoreDismissableWarning"},
    Command_t{"adddismissablewarning", "OnAddDismissableWarning"},
    Command_t{"poweroff", "OnPowerOff"},
    Command_t{"calibratetrackpad", "OnCalibrateControllerTrackpad"},
    Command_t{"knockknock", "OnKnockKnock"},
    Command_t{"directmode", "OnDirectMode"},
    Command_t{"safemode", "OnSafeMode"},
    Command_t{"refreshrate", "OnRefreshRate"},
    Command_t{"openxr", "OnOpenXr"},
    Command_t{"controlpanel", "OnControlPanel"},
    Command_t{"debugcommands", "OnDebugCommands"},
    Command_t{"surpresswarnings", "OnSurpressWarnings"},
    Command_t{"resetsurpressedwarnings", "OnResetSurpressedWarnings"},
    Command_t{"installdriver", "OnInstallDriver"},
    Command_t{"driverinstalled", "OnDriverInstalled"},
    Command_t{"test_error", "OnTestError"},
    Command_t{"sysagent", "OnSysAgent"},
    Command_t{"firewall", "OnFirewall"},
    Command_t{"soundcontrolpanel", "OnOpenSoundControlPanel"},
};
// Adding or removing a row stops the build until this number is changed with it.
static_assert(k_commands.size() == 56);

/// Commands that a second start may not run: they could put firmware on a device.
constexpr std::array<std::string_view, 1> k_refusedFromOutside = {"firmwareupdate"};

/// The controller's operations that the commands call, each with the argument types they pass.
constexpr std::array k_controllerOperations = {
    "OnStatusAction()",
    "OnShowLogDirectoryAction()",
    "OnLegacySettingsAction()",
    "OnCreateSystemReportAction()",
    "OpenSystemReportForAutoGeneration()",
    "OnSettingsAction()",
    "OnDisplayFrameTimingAction()",
    "OnShowKnockKnockAction()",
    "RequestSystemShutdown()",
    "OnPlaylistPlayerNext()",
    "OnPlaylistPlayerPause()",
    "OnPlaylistPlayerGotoFirst()",
    "OnRunPlaylistPlayerAction()",
    "ShowPlaylistPlayer(bool)",
    "OnCrashAction()",
    "OnStartLumetraAction()",
    "OnStopLumetraAction()",
    "OnSetAppContainerPermissions()",
    "RestartSystem(QString,QString,QString)",
    "RestartSelf()",
    "OnReloadStylesheets()",
    "LaunchApplicationByKey(QString,bool)",
    "StartQuarnClient()",
    "OnSetConfigDirectoryWithDialogAction()",
    "OnSetLogDirectoryWithDialogAction()",
    "OnResetRuntimeBasedOnStatusPanelAndQuit()",
    "ResetQtSettings()",
    "ResetCompleteSetup(bool)",
    "OnResetCollisionBoundsSettings()",
    "OnResetCompositorBackgroundSettings()",
    "OnResetCameraSettings()",
    "OnRemoveAllRelevantUSBDevices()",
    "OnDisableEnhancedPowerManagement()",
    "IdentifyController(uint32_t)",
    "OnSetupCompleted()",
    "OnSetupRunRoomSetup()",
    "IsFirstSetupUIShown()",
    "EmitSetupEnded()",
    "InitTrayAndStatusWindow()",
    "OnPairingWizardAction()",
    "CalibrateControllerTrackpad(uint)",
    "OnRebootHMDUserCanCancel()",
    "MakeCompositorFullscreen()",
    "OnDoKnockKnockAction()",
    "ChangeDirectMode(bool,bool)",
    "OnEnableSafeMode()",
    "OnDisableSafeMode()",
    "OnSwitchRefreshRate()",
    "OnSetAsDefaultXrRuntime()",
    "RefreshStatusWindowAlerts()",
    "OnBluetoothSettingsAction()",
    "OnBaseStationSettingsAction()",
    "OpenConfigureBaseStations()",
    "OpenContinueBaseStationUpdate()",
};

/// The warnings that links name by their path, compared in any case.
struct NamedWarning_t {
    // Starts with a slash, as the path of a link with a host does.
    const char* pchPath;
    EDismissableWarning eWarning;
};
// The values are single bits, so that several warnings fit in one 64-bit mask.
constexpr std::array k_namedWarnings = {
    NamedWarning_t{"/RunTutorialAgain", 1ull << 0},
    NamedWarning_t{"/BasestationsTooFarApart", 1ull << 1},
    NamedWarning_t{"/OpticalBasestationSyncWarning", 1ull << 2},
    NamedWarning_t{"/BasestationSingleBaseModeHint", 1ull << 3},
    NamedWarning_t{"/WindowsAeroDisabled", 1ull << 14},
    NamedWarning_t{"/Windows8", 1ull << 15},
    NamedWarning_t{"/DisplayInExtendedMode", DismissableWarning_DisplayInExtendedMode},
};

// The slots receive the path in lower case while the table keeps mixed case, so an exact
// comparison would miss these rows: "/windows8" has to find "/Windows8". An unlisted path gives no
// value, and the callers then do nothing.
std::optional<EDismissableWarning> FindNamedWarning(const QString& sPath) {
    for (const NamedWarning_t& named : k_namedWarnings) {
        if (sPath.compare(QLatin1String(named.pchPath), Qt::CaseInsensitive) == 0)
            return named.eWarning;
    }
    return std::nullopt;
}

/// Another maker's headset family, whose driver the store client installs.
struct DriverPrompt_t {
    // Has to be in lower case, since OnInstallDriver compares it exactly with the lowered path.
    const char* pchPath;
    uint32_t unStoreId;
    // The warning that is dismissed once the store link has been handed over.
    EDismissableWarning eWarning;
};
constexpr std::array k_driverPrompts = {
    DriverPrompt_t{"/wmr", 1635730, 1ull << 35},
    DriverPrompt_t{"/vivepro2", 1635840, 1ull << 37},
    DriverPrompt_t{"/bigscreenbeyond", 2467050, 1ull << 41},
    DriverPrompt_t{"/vivehub", 3007420, 1ull << 45},
};
// Raised by OnDriverInstalled.
constexpr EDismissableWarning k_newDriverInstalled = 1ull << 20;
// Taken away when the sound settings are opened through OnOpenSoundControlPanel.
constexpr EDismissableWarning k_streamingAudioEndpointDisabled = 1ull << 44;

// The last code that OnTestError tries; the loop includes it.
constexpr int k_nHighestInitErrorCode = 2000;
// The status that accompanies a simulated error with a nonzero code; code 0 goes with status 0.
constexpr int k_nTestErrorStatus = -101;
constexpr unsigned long k_ulHdcpSettleMs = 100;

/// Whether the mailbox of this process's handler is registered; it is registered once.
bool s_bMailboxRegistered = false;

// The class name is the translation context, so entries for these tokens must be filed under it.
// Qt returns the token itself when it finds no translation.
QString Translate(const char* pchToken) {
    return QCoreApplication::translate("CQStatusPanelURLHandler", pchToken);
}

// "index=3" gives 3. A missing, negative or non-numeric index gives 0, so a link without an index
// addresses device 0 instead of being refused.
uint32_t GetIndex(const QUrl& url) {
    bool bNumber = false;
    const uint unIndex = QUrlQuery(url).queryItemValue(QStringLiteral("index")).toUInt(&bNumber);
    return bNumber ? unIndex : 0;
}

// The callers test the result for null, so a link that arrives without a status controller skips
// that part of its work.
CQVRStatusController* StatusController() {
    return CQVRStatusController::Instance();
}

/// Opens what a link of the store client names: it starts, or hands it to, the store client.
void OpenInStore(uint32_t unStoreId) {
    ShellOpen("quarn://install/" + std::to_string(unStoreId));
}

// The first element is the program and the rest are its arguments. The command must hold at least
// one element, since front() and begin() + 1 are undefined on an empty vector. A failed start is
// just logged; the caller is not told.
void StartDesktopProgram(const std::vector<std::string>& command) {
    std::string sError;
    if (!SpawnProcess(command.front(), {command.begin() + 1, command.end()}, {}, nullptr, &sError))
        LogInfo("[URL] Failed to start %s: %s\n", command.front().c_str(), sError.c_str());
}

/// The service program of the runtime that this system runs.
std::string GetSysAgentPath() {
    // The name is written in its Windows form and mapped to the running platform. Normalizing
    // works on the text alone and does not require the file to exist.
    return (std::filesystem::path(PathRegistry_GetRuntimePath()) /
            os::MapPlatformName("bin\\win64\\sysagent.exe"))
        .lexically_normal()
        .string();
}

} // namespace

// Calls a controller method by its bare name, without parentheses. The direct connection runs it
// in the calling thread and returns after it has finished, so a Q_RETURN_ARG variable is filled by
// then. False means that the call was not made, because there is no controller or no method fits
// the name and argument types; the return variable then keeps its initial value. A false result of
// the operation itself is not reported here, so callers have to check both.
template <typename... Arguments>
bool CQStatusPanelURLHandler::CallController(const char* pchOperation, Arguments&&... arguments) {
    const bool bCalled = m_pController && QMetaObject::invokeMethod(
                                              m_pController, pchOperation, Qt::DirectConnection,
                                              std::forward<Arguments>(arguments)...);
    if (!bCalled)
        LogInfo("[URL] The controller has no operation %s\n", pchOperation);
    return bCalled;
}

// The span points into a table with static storage, so it stays valid after the handler is gone.
std::span<const Command_t> CQStatusPanelURLHandler::GetCommands() {
    return k_commands;
}

// These entries are full signatures, while CallController takes bare names and does not consult
// them. A new controller call therefore needs its own row here to keep the list complete.
std::span<const char* const> CQStatusPanelURLHandler::GetControllerOperations() {
    return k_controllerOperations;
}

// A null controller is tolerated: CallController then logs the operation and returns false.
CQStatusPanelURLHandler::CQStatusPanelURLHandler(QObject* pController)
    : m_pController(pController) {}

// Without the unset, Qt would keep a pointer to a destroyed handler and call it on the next link.
// The flag is cleared just when this object's mailbox was the registered one, which lets a later
// handler register under the same name.
CQStatusPanelURLHandler::~CQStatusPanelURLHandler() {
    QDesktopServices::unsetUrlHandler(QStringLiteral("statuspanel"));
    if (m_mailbox.IsRegistered()) {
        m_mailbox.Unregister();
        s_bMailboxRegistered = false;
    }
}

// Qt calls the slot by this name when the process itself opens a "statuspanel" link through
// QDesktopServices, so the text has to follow any renaming of OnStatusPanelURL.
void CQStatusPanelURLHandler::RegisterWithDesktopServices() {
    QDesktopServices::setUrlHandler(QStringLiteral("statuspanel"), this, "OnStatusPanelURL");
}

// Callers in this class pass text that has already gone through Translate, despite the parameter
// names.
void CQStatusPanelURLHandler::ShowInformation(const QString& sTitleToken, const QString& sTextToken,
                                              const char* pchIcon) {
    CQVRMessageBox::Show(nullptr, sTitleToken, QString::fromLatin1(pchIcon), sTextToken, {}, false,
                         Translate("MessageBox_OK"));
}

// The controller's method takes three strings, and Qt finds no match with fewer arguments, so the
// empty ones must be passed too.
void CQStatusPanelURLHandler::RestartSystem() {
    CallController("RestartSystem", Q_ARG(QString, {}), Q_ARG(QString, {}), Q_ARG(QString, {}));
}

void CQStatusPanelURLHandler::OnStatusPanelURL(const QUrl& url) {
    LogInfo("Open URL %s\n", url.toString().toUtf8().constData());
    const QString sHost = url.host(QUrl::FullyDecoded).toLower();
    const auto it = std::ranges::find_if(k_commands, [&sHost](const Command_t& command) {
        return sHost == QLatin1String(command.pchCommand);
    });
    if (it != k_commands.end()) {
        // Slots get the path in lower case and can compare it exactly. One that needs the original
        // spelling must read it from the link, as OnRunApp does.
        const QString sPath = url.path(QUrl::FullyDecoded).toLower();
        // The direct connection finishes the slot before this returns;
        // OnStatusPanelURLFromExternalSource relies on that for its flag. The result is false when
        // no slot fits the name and the three arguments.
        if (QMetaObject::invokeMethod(this, it->pchSlot, Qt::DirectConnection, Q_ARG(QUrl, url),
                                      Q_ARG(QString, sHost), Q_ARG(QString, sPath)))
            return;
    }
    // Reached for a host that is not in the table and also for a row whose slot could not be
    // invoked.
    LogInfo("Unknown URL called\n");
    ShowInformation(Translate("Info_UnknownURL_Title"), Translate("Info_UnknownURL_Message"),
                    "icons:messagebox_information.png");
}

// The entry for links that come from a second start. Refused commands end here without a log line
// or a message.
void CQStatusPanelURLHandler::OnStatusPanelURLFromExternalSource(const QString& sUrl) {
    const QUrl url(sUrl);
    // Decoded and lowered in the same way as in OnStatusPanelURL. If the two differed, a spelling
    // such as "FirmwareUpdate" could pass this test and still find its command there.
    const std::string sHost = url.host(QUrl::FullyDecoded).toLower().toStdString();
    if (std::ranges::find(k_refusedFromOutside, sHost) != k_refusedFromOutside.end())
        return;
    // Marks the origin for the slot that runs inside the next call; OnResetSetup reads it. It must
    // be cleared afterwards, or later links from this process would count as foreign.
    m_bFromOutside = true;
    OnStatusPanelURL(url);
    m_bFromOutside = false;
}

// Tries exact paths first, then the Bluetooth page, then whatever starts with the base station
// prefix. Other paths do nothing.
void CQStatusPanelURLHandler::OnOpen(const QUrl&, const QString&, const QString& strPath) {
    struct PathAction_t {
        const char* pchPath;
        const char* pchOperation;
    };
    static constexpr std::array k_simple = {
        PathAction_t{"/status", "OnStatusAction"},
        PathAction_t{"/logdirectory", "OnShowLogDirectoryAction"},
        PathAction_t{"/systemreport", "OnCreateSystemReportAction"},
        PathAction_t{"/systemreport/s2bug", "OpenSystemReportForAutoGeneration"},
        PathAction_t{"/settings", "OnSettingsAction"},
        PathAction_t{"/frametiming", "OnDisplayFrameTimingAction"},
        PathAction_t{"/knockknock", "OnShowKnockKnockAction"},
    };
    for (const PathAction_t& action : k_simple) {
        // The whole path must match, so "/settings" does not catch "/settings/bluetooth", which is
        // handled further down.
        if (strPath == QLatin1String(action.pchPath)) {
            CallController(action.pchOperation);
            return;
        }
    }
    if (strPath == QLatin1String("/settings/bluetooth")) {
        CallController("OnBluetoothSettingsAction");
        return;
    }
    // A place within the base station settings, with the title and text of the warning shown when
    // its operation returns false.
    struct DeepLink_t {
        const char* pchPath;
        const char* pchOperation;
        const char* pchTitle;
        const char* pchText;
    };
    static constexpr std::array k_deepLinks = {
        DeepLink_t{"/settings/basestation/configurechannels", "OpenConfigureBaseStations",
                   "BS20_ConfigureChannel_Title", "BS20_ConfigureChannel_BluetoothRequired"},
        DeepLink_t{"/settings/basestation/recovery", "OpenContinueBaseStationUpdate",
                   "BS20_UpdateRecovery_Title", "BS20_UpdateRecovery_BluetoothRequired"},
    };
    // A prefix test, so the page opens for the plain path, for both deep links and for an unknown
    // tail behind the prefix.
    if (!strPath.startsWith(QLatin1String("/settings/basestation")))
        return;
    // Runs before the deep link operations, so the settings page is requested even when the
    // operation that follows returns false.
    CallController("OnBaseStationSettingsAction");
    for (const DeepLink_t& link : k_deepLinks) {
        if (strPath != QLatin1String(link.pchPath))
            continue;
        bool bOpened = false;
        // Two results are told apart here. If the operation could not be called, CallController
        // has logged it and no box appears; if it ran and returned false, the user is told that
        // Bluetooth is required.
        if (CallController(link.pchOperation, Q_RETURN_ARG(bool, bOpened)) && !bOpened)
            ShowInformation(Translate(link.pchTitle), Translate(link.pchText),
                            "icons:messagebox_warning.png");
        return;
    }
}

void CQStatusPanelURLHandler::OnQuit(const QUrl&, const QString&, const QString&) {
    CallController("RequestSystemShutdown");
}

void CQStatusPanelURLHandler::OnPlay(const QUrl&, const QString&, const QString& strPath) {
    if (strPath == QLatin1String("/next"))
        CallController("OnPlaylistPlayerNext");
    else if (strPath == QLatin1String("/pause"))
        CallController("OnPlaylistPlayerPause");
    else if (strPath == QLatin1String("/gotofirst"))
        CallController("OnPlaylistPlayerGotoFirst");
    else
        CallController("OnRunPlaylistPlayerAction");
}

void CQStatusPanelURLHandler::OnPlaylist(const QUrl& url, const QString&, const QString&) {
    // Read from the link and not from the lowered path, which keeps the case of the file name.
    // Full decoding turns "%20" back into a space.
    const QString sFileName =
        QUrlQuery(url).queryItemValue(QStringLiteral("filename"), QUrl::FullyDecoded);
    if (!CQVRPlaylistController::Instance()->LoadPlaylist(sFileName)) {
        LogInfo("%s failed.\n", url.toString().toUtf8().constData());
        return;
    }
    // A missing "autoplay" yields an empty string, which differs from "true", so the playlist is
    // loaded without being started. "autoplay=TRUE" counts as true.
    if (QUrlQuery(url)
            .queryItemValue(QStringLiteral("autoplay"))
            .compare(QLatin1String("true"), Qt::CaseInsensitive) != 0)
        return;
    LogInfo("Autoplaying loaded playlist\n");
    CallController("ShowPlaylistPlayer", Q_ARG(bool, false));
    CallController("OnPlaylistPlayerGotoFirst");
}

void CQStatusPanelURLHandler::OnCrash(const QUrl&, const QString&, const QString&) {
    CallController("OnCrashAction");
}

void CQStatusPanelURLHandler::OnSystemReport(const QUrl&, const QString&, const QString&) {
    CallController("OnCreateSystemReportAction");
}

// A path other than these three is ignored without a log line.
void CQStatusPanelURLHandler::OnLumetra(const QUrl&, const QString&, const QString& strPath) {
    if (strPath == QLatin1String("/start"))
        CallController("OnStartLumetraAction");
    else if (strPath == QLatin1String("/stop"))
        CallController("OnStopLumetraAction");
    else if (strPath == QLatin1String("/setappcontainerpermissions"))
        CallController("OnSetAppContainerPermissions");
}

void CQStatusPanelURLHandler::OnRefreshStatus(const QUrl&, const QString&, const QString&) {
    if (CQVRStatusController* pStatus = StatusController()) {
        pStatus->RequestStatusRefresh();
        pStatus->OnCheckStatusNow();
    }
}

void CQStatusPanelURLHandler::OnRestartSystem(const QUrl&, const QString&, const QString&) {
    RestartSystem();
}

void CQStatusPanelURLHandler::OnRestartSelf(const QUrl&, const QString&, const QString&) {
    CallController("RestartSelf");
}

void CQStatusPanelURLHandler::OnReloadStylesheets(const QUrl&, const QString&, const QString&) {
    CallController("OnReloadStylesheets");
}

// Makes the same full connection to the runtime that OnSetupRunRoomSetup uses, through the
// controller singleton and not through CallController.
void CQStatusPanelURLHandler::OnReconnectTrackHub(const QUrl&, const QString&, const QString&) {
    CQVRController::Instance()->ConnectToRuntime();
}

void CQStatusPanelURLHandler::OnRunApp(const QUrl& url, const QString&, const QString&) {
    // The key keeps its case: application keys are compared as written.
    QString sKey = url.path(QUrl::FullyDecoded);
    if (sKey.startsWith(QLatin1Char('/')))
        sKey.remove(0, 1);
    CallController("LaunchApplicationByKey", Q_ARG(QString, sKey), Q_ARG(bool, false));
}

void CQStatusPanelURLHandler::OnStartQuarn(const QUrl&, const QString&, const QString&) {
    CallController("StartQuarnClient");
}

void CQStatusPanelURLHandler::OnSetConfig(const QUrl&, const QString&, const QString&) {
    CallController("OnSetConfigDirectoryWithDialogAction");
}

void CQStatusPanelURLHandler::OnSetLog(const QUrl&, const QString&, const QString&) {
    CallController("OnSetLogDirectoryWithDialogAction");
}

void CQStatusPanelURLHandler::OnResetRuntimeBasedOnStatusPanel(const QUrl&, const QString&,
                                                               const QString&) {
    CallController("OnResetRuntimeBasedOnStatusPanelAndQuit");
}

void CQStatusPanelURLHandler::OnResetQtSettings(const QUrl&, const QString&, const QString&) {
    CallController("ResetQtSettings");
}

void CQStatusPanelURLHandler::OnResetSetup(const QUrl&, const QString&, const QString& strPath) {
    // A link from another program never wipes the user's setup without asking.
    const bool bAsk = m_bFromOutside || strPath == QLatin1String("/ui");
    bool bReset = false;
    // The restart needs both a completed call and a reported reset. With bReset starting as false,
    // a failed call or a reset that did not take place leaves the system running.
    if (CallController("ResetCompleteSetup", Q_RETURN_ARG(bool, bReset), Q_ARG(bool, bAsk)) &&
        bReset)
        RestartSystem();
}

void CQStatusPanelURLHandler::OnResetCollisionBounds(const QUrl&, const QString&, const QString&) {
    CallController("OnResetCollisionBoundsSettings");
}

void CQStatusPanelURLHandler::OnResetCompositorBackground(const QUrl&, const QString&,
                                                          const QString&) {
    CallController("OnResetCompositorBackgroundSettings");
}

void CQStatusPanelURLHandler::OnResetCameraSettings(const QUrl&, const QString&, const QString&) {
    CallController("OnResetCameraSettings");
}

void CQStatusPanelURLHandler::OnResetDismissedWarnings(const QUrl&, const QString&,
                                                       const QString&) {
    if (CQVRStatusController* pStatus = StatusController())
        pStatus->ResetAllDismissedWarnings();
}

void CQStatusPanelURLHandler::OnRemoveAllRelevantUSBDevices(const QUrl&, const QString&,
                                                            const QString&) {
    CallController("OnRemoveAllRelevantUSBDevices");
}

void CQStatusPanelURLHandler::OnDisableEnhancedPowerManagement(const QUrl&, const QString&,
                                                               const QString&) {
    CallController("OnDisableEnhancedPowerManagement");
}

void CQStatusPanelURLHandler::OnIgnoreDismissableWarning(const QUrl&, const QString&,
                                                         const QString& strPath) {
    CQVRStatusController* pStatus = StatusController();
    // An unknown name and a missing status controller are both ignored silently.
    if (const auto eWarning = FindNamedWarning(strPath); eWarning && pStatus)
        pStatus->DismissWarning(*eWarning, true);
}

void CQStatusPanelURLHandler::OnAddDismissableWarning(const QUrl&, const QString&,
                                                      const QString& strPath) {
    CQVRStatusController* pStatus = StatusController();
    if (const auto eWarning = FindNamedWarning(strPath); eWarning && pStatus)
        pStatus->AddDismissableWarning(*eWarning, {});
}

void CQStatusPanelURLHandler::OnIdentifyController(const QUrl& url, const QString&,
                                                   const QString&) {
    // The type is spelled as in the list of controller operations. Qt can match arguments by type
    // name, so uint32_t and uint are not interchangeable here, although they are the same type to
    // the compiler.
    CallController("IdentifyController", Q_ARG(uint32_t, GetIndex(url)));
}

void CQStatusPanelURLHandler::OnIdentifyBaseStation(const QUrl& url, const QString&,
                                                    const QString&) {
    // The controller's gate refuses it, with its log line, until Bluetooth is set up and active.
    CQBaseStationController::Instance()->IdentifyBaseStationByIndex(
        0, static_cast<int>(GetIndex(url)));
}

void CQStatusPanelURLHandler::OnSetupComplete(const QUrl&, const QString&, const QString&) {
    CallController("OnSetupCompleted");
}

// Goes on to room setup just when the first setup window is shown; otherwise setup is marked as
// completed and nothing else happens.
void CQStatusPanelURLHandler::OnSetupRunRoomSetup(const QUrl&, const QString&, const QString&) {
    bool bShown = false;
    // If the question could not be asked, bShown would still be false and would wrongly lead to
    // completing the setup, so the slot stops here.
    if (!CallController("IsFirstSetupUIShown", Q_RETURN_ARG(bool, bShown)))
        return;
    if (!bShown) {
        CallController("OnSetupCompleted");
        return;
    }
    // No system interface means that this process has no connection to the runtime yet. It is made
    // before room setup is requested, and an existing connection is left alone.
    if (!vr::VR_GetGenericInterface(vr::IVRSystem_Version, nullptr))
        CQVRController::Instance()->ConnectToRuntime();
    CallController("OnSetupRunRoomSetup");
}

void CQStatusPanelURLHandler::OnSetupEnd(const QUrl&, const QString&, const QString&) {
    CallController("EmitSetupEnded");
}

void CQStatusPanelURLHandler::OnSetupShowUI(const QUrl&, const QString&, const QString&) {
    CallController("InitTrayAndStatusWindow");
}

void CQStatusPanelURLHandler::OnPairingWizard(const QUrl&, const QString&, const QString&) {
    CallController("OnPairingWizardAction");
}

// "/saveframestodisk" is the one path that does something; the link cannot choose the name passed
// to SaveFrames.
void CQStatusPanelURLHandler::OnTiming(const QUrl&, const QString&, const QString& strPath) {
    if (strPath == QLatin1String("/saveframestodisk"))
        CVRTimingHistory::Instance()->SaveFrames(QStringLiteral("VRFrames"));
}

// Every path but "/needswireless" starts an update for the device in "index", and that is device 0
// when the index is missing. OnStatusPanelURLFromExternalSource keeps this command from reaching
// the slot for links of a second start.
void CQStatusPanelURLHandler::OnFirmwareUpdate(const QUrl& url, const QString&,
                                               const QString& strPath) {
    if (strPath == QLatin1String("/needswireless"))
        CQVRFirmwareWizard::ShowWirelessServicesRequired();
    else
        CQVRFirmwareWizard::Instance()->StartFirmwareUpdate(int(GetIndex(url)),
                                                            FirmwareRecovery_None);
}

void CQStatusPanelURLHandler::OnPowerOff(const QUrl& url, const QString&, const QString&) {
    const vr::TrackedDeviceIndex_t unDevice = GetIndex(url);
    vr::IVRControlPanel* pControlPanel = vr::VRControlPanel();
    // The lookup returns an untyped pointer, so the version string and the type in the cast must
    // name the same interface.
    auto* pSystem =
        static_cast<vr::IVRSystem*>(vr::VR_GetGenericInterface(vr::IVRSystem_Version, nullptr));
    // The order matters: both pointers are tested before use, and the class is checked before the
    // property is read. A missing index means device 0, the headset in OpenVR, which is switched
    // off just when it reports that it can be.
    if (pControlPanel && pSystem &&
        pSystem->GetTrackedDeviceClass(unDevice) != vr::TrackedDeviceClass_Invalid &&
        pSystem->GetBoolTrackedDeviceProperty(unDevice, vr::Prop_DeviceCanPowerOff_Bool))
        pControlPanel->PowerOffTrackedDevice(unDevice);
}

void CQStatusPanelURLHandler::OnCalibrateControllerTrackpad(const QUrl& url, const QString&,
                                                            const QString&) {
    // Declared as uint in the controller's signature, unlike the uint32_t of IdentifyController,
    // and it has to stay spelled that way.
    CallController("CalibrateControllerTrackpad", Q_ARG(uint, GetIndex(url)));
}

void CQStatusPanelURLHandler::OnRebootHMDUserCanCancel(const QUrl&, const QString&,
                                                       const QString&) {
    CallController("OnRebootHMDUserCanCancel");
}

// Flips the stored setting and restarts the system afterwards. Without the settings interface it
// returns early, so nothing is changed and nothing restarts.
void CQStatusPanelURLHandler::OnToggleHDCPCompatibility(const QUrl&, const QString&,
                                                        const QString&) {
    LogInfo("Toggled HDCPLegacyCompatibility\n");
    auto* pSettings =
        static_cast<vr::IVRSettings*>(vr::VR_GetGenericInterface(vr::IVRSettings_Version, nullptr));
    if (!pSettings)
        return;
    // Read and inverted, so opening the same link twice brings back the first value.
    const bool bNew = !pSettings->GetBool("lumetra", "hdcp14legacyCompatibility");
    pSettings->SetBool("lumetra", "hdcp14legacyCompatibility", bNew);
    // The server writes the settings file on its own thread; let it land before the restart.
    QThread::msleep(k_ulHdcpSettleMs);
    LogInfo("Toggled HDCPLegacyCompatibility new value: %d\n", bNew ? 1 : 0);
    RestartSystem();
}

void CQStatusPanelURLHandler::OnMakeCompositorFullscreen(const QUrl&, const QString&,
                                                         const QString&) {
    CallController("MakeCompositorFullscreen");
}

void CQStatusPanelURLHandler::OnKnockKnock(const QUrl&, const QString&, const QString&) {
    CallController("OnDoKnockKnockAction");
}

void CQStatusPanelURLHandler::OnDirectMode(const QUrl&, const QString&, const QString& strPath) {
    qDebug("CQStatusPanelURLHandler::OnDirectMode");
    // One link path and the two flags it passes to the controller. The "-noui" variants differ
    // from the others in the second flag alone.
    struct DirectMode_t {
        const char* pchPath;
        bool bEnable;
        bool bShowUI;
    };
    static constexpr std::array k_modes = {
        DirectMode_t{"/enable", true, true},
        DirectMode_t{"/disable", false, true},
        DirectMode_t{"/enable-noui", true, false},
        DirectMode_t{"/disable-noui", false, false},
    };
    // The loop has no early exit, but the paths differ from each other, so at most one call is
    // made. An unknown path makes none.
    for (const DirectMode_t& mode : k_modes) {
        if (strPath == QLatin1String(mode.pchPath))
            CallController("ChangeDirectMode", Q_ARG(bool, mode.bEnable),
                           Q_ARG(bool, mode.bShowUI));
    }
}

// Just "/enable" and "/disable" count; there is no toggle and no default for an empty path.
void CQStatusPanelURLHandler::OnSafeMode(const QUrl&, const QString&, const QString& strPath) {
    qDebug("CQStatusPanelURLHandler::OnSafeMode");
    if (strPath == QLatin1String("/enable"))
        CallController("OnEnableSafeMode");
    else if (strPath == QLatin1String("/disable"))
        CallController("OnDisableSafeMode");
}

void CQStatusPanelURLHandler::OnRefreshRate(const QUrl&, const QString&, const QString& strPath) {
    qDebug("CQStatusPanelURLHandler::OnRefreshRate");
    if (strPath == QLatin1String("/switch"))
        CallController("OnSwitchRefreshRate");
}

void CQStatusPanelURLHandler::OnOpenXr(const QUrl&, const QString&, const QString& strPath) {
    qDebug("CQStatusPanelURLHandler::OnOpenXr");
    if (strPath == QLatin1String("/makedefault"))
        CallController("OnSetAsDefaultXrRuntime");
}

void CQStatusPanelURLHandler::OnControlPanel(const QUrl&, const QString&, const QString& strPath) {
    // The leading slash makes the first part empty: "/sound/playback" splits into "", "sound" and
    // "playback", hence the indexes 1 and 2. QStringList::value returns an empty string beyond the
    // end, so a missing name or page needs no test of its own.
    const QStringList parts = strPath.split(QLatin1Char('/'));
    const QString sName = parts.value(1);
    const QString sPage = parts.value(2);
    const std::vector<std::string> command =
        GetControlPanelCommand(sName.toStdString(), sPage.toStdString());
    // An empty command means that the name is not known on this system. It must stop here, because
    // StartDesktopProgram reads the first element without a test.
    if (command.empty()) {
        LogInfo("[URL] No settings program for the name \"%s\"\n", sName.toUtf8().constData());
        return;
    }
    StartDesktopProgram(command);
}

// Without a type in the path, the headset view is shown. With one, the type and the query are sent
// as a JSON message to another program's mailbox.
void CQStatusPanelURLHandler::OnDebugCommands(const QUrl& url, const QString&,
                                              const QString& strPath) {
    qDebug("CQStatusPanelURLHandler::OnDebugCommands");
    const QString sType = strPath.mid(1);
    if (sType.isEmpty()) {
        if (auto* pInternal = static_cast<vr::IAppCoreInternal*>(
                vr::VR_GetGenericInterface(vr::IAppCoreInternal_Version, nullptr)))
            pInternal->ShowUI(vr::ShowUIPage_HeadsetView);
        return;
    }
    // Registration waits for the first message and is then kept until the destructor. After a
    // failure the flag stays false, so the next link tries again.
    if (!s_bMailboxRegistered) {
        if (m_mailbox.Register("statuspanel_urlhandler") != vr::VRMailboxError_None) {
            LogWithLevel(LogLevel_Error, "Failed to initialize mailbox!\n");
            return;
        }
        s_bMailboxRegistered = true;
    }
    Json::Value message(Json::objectValue);
    // The type comes from the lowered path, so the receiver sees lower case whatever the link
    // used.
    message["type"] = sType.toStdString();
    if (url.hasQuery()) {
        // Items without exactly one "=" are dropped: of "a=1&b&c=2=3" just "a" is sent. Values
        // stay text, so "count=5" arrives as the string "5" and not as a number.
        for (const QString& sItem : url.query().split(QLatin1Char('&'))) {
            const QStringList pair = sItem.split(QLatin1Char('='));
            if (pair.size() == 2)
                message[pair[0].toStdString()] = pair[1].toStdString();
        }
    }
    m_mailbox.SendJsonMessage("scenemixer_mailbox", message);
}

void CQStatusPanelURLHandler::OnSurpressWarnings(const QUrl& url, const QString&, const QString&) {
    // Full decoding gives the status controller plain names and values. A link without a query
    // passes an empty list.
    QList<QPair<QString, QString>> items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    if (CQVRStatusController* pStatus = StatusController())
        pStatus->SetSuppressedWarnings(items);
    // Comes after the change so that the window's alerts are evaluated against the new list.
    CallController("RefreshStatusWindowAlerts");
}

void CQStatusPanelURLHandler::OnResetSurpressedWarnings(const QUrl&, const QString&,
                                                        const QString&) {
    if (CQVRStatusController* pStatus = StatusController())
        pStatus->ClearSuppressedWarnings();
    // As in OnSurpressWarnings, the refresh has to follow the change to be visible in the alerts.
    CallController("RefreshStatusWindowAlerts");
}

void CQStatusPanelURLHandler::OnInstallDriver(const QUrl&, const QString&, const QString& strPath) {
    for (const DriverPrompt_t& prompt : k_driverPrompts) {
        if (strPath != QLatin1String(prompt.pchPath))
            continue;
        // The store is opened first and its result is not looked at, so the warning is dismissed
        // even when no store client responds. Each path occurs once in the table, so the loop can
        // run on without opening a second page.
        OpenInStore(prompt.unStoreId);
        if (CQVRStatusController* pStatus = StatusController())
            pStatus->DismissWarning(prompt.eWarning, false);
    }
}

void CQStatusPanelURLHandler::OnDriverInstalled(const QUrl&, const QString&, const QString&) {
    if (CQVRStatusController* pStatus = StatusController())
        pStatus->AddDismissableWarning(k_newDriverInstalled, {});
}

// Simulates an init error found by part of its name, in any case. The text after the slash is the
// search text; a path without a slash changes nothing.
void CQStatusPanelURLHandler::OnTestError(const QUrl&, const QString&, const QString& strPath) {
    if (!strPath.startsWith(QLatin1Char('/')))
        return;
    const QString sSearch = strPath.mid(1);
    CQVRStatusController* pStatus = StatusController();
    if (!pStatus)
        return;
    // Codes are tried upwards, so the lowest one with a matching name wins. An empty search text,
    // from the path "/", matches the first code that has a name.
    for (int nCode = 0; nCode <= k_nHighestInitErrorCode; ++nCode) {
        const char* pchName = EVRInitErrorToString(static_cast<vr::EVRInitError>(nCode));
        // A null or empty name is replaced by a text that the next test skips, in the same way as
        // an "Unknown Error" supplied by the lookup. Otherwise searching for "error" could stop at
        // a code that has no name.
        const QString sName = pchName && *pchName ? QString::fromLatin1(pchName)
                                                  : QStringLiteral("Unknown error (%1)").arg(nCode);
        if (sName.startsWith(QLatin1String("Unknown Error"), Qt::CaseInsensitive))
            continue;
        if (sName.contains(sSearch, Qt::CaseInsensitive)) {
            // If 108 is the first match, the status is -101 and the code 108. A match on code 0
            // sets both to 0, which simulates no error.
            pStatus->SetTestError(nCode ? k_nTestErrorStatus : 0, nCode);
            return;
        }
    }
    // No name matched, so an earlier simulated error is cleared instead of being left in place.
    pStatus->SetTestError(0, 0);
}

// Installs or removes the service program's service with raised rights and restarts the system
// after success. Other paths return before anything is started.
void CQStatusPanelURLHandler::OnSysAgent(const QUrl&, const QString&, const QString& strPath) {
    qDebug("CQStatusPanelURLHandler::OnSysAgent");
    std::vector<std::string> arguments;
    if (strPath == QLatin1String("/install")) {
        const QuarnApi_t* pStore = GetQuarnApi();
        const char* pchStorePath = pStore ? pStore->QuarnAPI_GetQuarnInstallPath() : nullptr;
        // The second argument is passed even when the store's path is not known, as an empty
        // string, so the program receives two arguments in either case.
        arguments = {"/Install", pchStorePath ? pchStorePath : ""};
    } else if (strPath == QLatin1String("/uninstall")) {
        arguments = {"/Uninstall"};
    } else {
        return;
    }
    // Blocks until the program has ended, because the restart depends on its exit code.
    const ElevatedExit_t exit = RunElevatedAndWait(GetSysAgentPath(), arguments);
    // No value means that there is no exit code to read, and the log then shows -1. Just an exit
    // code of 0 leads on to the restart.
    if (!exit || *exit != 0) {
        LogInfo("[URL] The service program did not succeed (%d); nothing restarts\n",
                exit ? *exit : -1);
        return;
    }
    RestartSystem();
}

void CQStatusPanelURLHandler::OnFirewall(const QUrl&, const QString&, const QString& strPath) {
    qDebug("CQStatusPanelURLHandler::OnFirewall");
    // The helper runs for "/add" alone, since the path is tested first, and the system restarts
    // just when the helper reports success.
    if (strPath == QLatin1String("/add") && RunFirewallHelper())
        RestartSystem();
}

void CQStatusPanelURLHandler::OnOpenSoundControlPanel(const QUrl&, const QString&, const QString&) {
    qDebug("CQStatusPanelURLHandler::OnOpenSoundControlPanel");
    // The warning is removed before the program is started and stays removed if that start fails.
    if (CQVRStatusController* pStatus = StatusController())
        pStatus->RemoveDismissableWarning(k_streamingAudioEndpointDisabled);
    StartDesktopProgram(GetSoundControlPanelCommand());
}
