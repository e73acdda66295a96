// The controller's answers to the runtime's events, and how it quits, restarts the system and
// shuts down.

#include "os/names.h"
#include "statuspanel/basestations/basestationcontroller.h"
#include "statuspanel/core/secondinstancereceiver.h"
#include "statuspanel/core/statuspanelcontroller.h"
#include "statuspanel/diagnostics/frametiming/frameperfstats.h"
#include "statuspanel/diagnostics/frametiming/timinghistory.h"
#include "statuspanel/firmware/reboot/headsetrebootchoice.h"
#include "statuspanel/kit/vrmessagebox.h"
#include "statuspanel/overlay/headsetwarning.h"
#include "statuspanel/runtime/vrcontroller.h"
#include "statuspanel/window/statuspanelhost.h"
#include "statuspanel/window/vrstatuscontroller.h"
#include "tandril/controlpanel.h"
#include "tandril/tandril_api.h"
#include "vrcore/log.h"
#include "vrcore/pathregistry.h"
#include "vrcore/process.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QTimer>

#include <array>

namespace {

constexpr int k_nFinalInteractionsPollMs = 500;
constexpr int k_nFirmwareReminderAfterSceneChangeMs = 10000;
constexpr const char* k_pchWarningIcon = "icons:messagebox_warning.png";

/// The system's own applications, which a quit or reboot need not ask about.
constexpr std::array<const char*, 5> k_rpchSystemApplications = {
    "tandril.tool.lumetra_environments",        "tandril.tool.lumetra_tutorial",
    "tandril.tool.lumetra_desktop_gametheatre", "tandril.tool.lumetra_media_player",
    "tandril.tool.lumetra_room_setup",
};

// Looks the token up in the translation context named after the controller class, so the texts
// must be filed under that name. Qt returns the token itself when it finds no translation, so a
// missing text appears in a dialog as its bare token.
QString Translate(const char* pchToken) {
    return QCoreApplication::translate("CQStatusPanelController", pchToken);
}

QString TranslateKey(const QString& sToken) {
    const QByteArray token = sToken.toUtf8();
    return Translate(token.constData());
}

/// The application key of the scene process; nothing when there is none or it cannot be asked.
std::optional<QString> SceneApplicationKey(vr::IVRApplications* pApplications, uint32_t unPid,
                                           size_t unBufferSize) {
    // The caller picks the size: GetRunningAppName passes 128 to recognise a system application
    // and 1024 to read the key that it looks the name up with.
    std::vector<char> key(unBufferSize);
    if (pApplications->GetApplicationKeyForProcess(
            unPid, key.data(), static_cast<uint32_t>(key.size())) != vr::VRApplicationError_None) {
        return std::nullopt;
    }
    return QString::fromUtf8(key.data());
}

// Compares the whole key and ignores case, so "Tandril.Tool.Lumetra_Tutorial" counts as a system
// application, but a key that merely begins with a listed one does not.
bool IsSystemApplication(const QString& sKey) {
    for (const char* pchKey : k_rpchSystemApplications) {
        if (sKey.compare(QLatin1String(pchKey), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void AddWarning(EDismissableWarning eWarning) {
    CQVRStatusController::Instance()->AddDismissableWarning(eWarning, {});
}

void RemoveWarning(EDismissableWarning eWarning) {
    CQVRStatusController::Instance()->RemoveDismissableWarning(eWarning);
}

// Joins the folder and a Windows-style relative path with a slash, then lets os::MapPlatformName
// turn the whole into this platform's name. Callers can therefore write the "bin\\win64\\..." form
// everywhere.
std::string RuntimeFile(const std::string& sRuntimeFolder, std::string_view svWindowsName) {
    return os::MapPlatformName(sRuntimeFolder + "/" + std::string(svWindowsName));
}

} // namespace

// Runtime events.

void CQStatusPanelController::OnVREventQuit(bool bConnectionLost, bool) {
    // An orderly quit, which is also how a successful QuitAll in QuitGracefully comes back here.
    // The runtime gets its acknowledgement before the event loop is told to end, and the user is
    // not asked.
    if (!bConnectionLost) {
        if (vr::IVRSystem* pSystem = vr::VRSystem())
            pSystem->AcknowledgeQuit_Exiting();
        QCoreApplication::quit();
        return;
    }
    CQVRStatusController::Instance()->SuspendStatusChecks(true);
    // The server is gone: the connection lets go of it before the user is asked, as a pause does,
    // so that nothing polls the dead connection while the box waits, which the client library
    // would end this process for after a few seconds.
    LogInfo("[System] The connection to the server was lost: waiting for the user\n");
    CQVRController::Instance()->Shutdown();
    CQVRStatusController::Instance()->ShowServerGone();
    const int nResult = CQVRMessageBox::Show(
        nullptr, Translate("Monitor_SpontaneousQuitDialog_Title"),
        QString::fromLatin1(k_pchWarningIcon), Translate("Monitor_SpontaneousQuitDialog_Message"),
        Translate("Monitor_SpontaneousQuitDialog_Restart"), true,
        Translate("Monitor_SpontaneousQuitDialog_Quit"));
    // Only the restart button restarts. Every other result of the box ends the application.
    if (nResult == CQVRMessageBox::k_nFirstButton)
        RestartSystem();
    else
        QCoreApplication::quit();
}

// Asks the user whether to restart on behalf of sSource. The three override strings pass unchanged
// through RestartSystem and are used later, when GetRestartCommandLine builds the command.
void CQStatusPanelController::OnVREventRestartRequested(QString sSource, QString sReason,
                                                        QString sExecutable, QString sArguments,
                                                        QString sWorkingDirectory) {
    // Nothing here resumes the checks, since both answers to the box lead to a restart or to the
    // end of the application.
    CQVRStatusController::Instance()->SuspendStatusChecks(true);
    QString sMessage;
    // The reason comes in three forms. An empty one gives the message that names the source
    // instead. One with a leading '#' is a translation token: "#Some_Token" is looked up as
    // "Some_Token". Other text is shown as it came.
    if (sReason.isEmpty())
        sMessage = Translate("Monitor_RestartRequestedDialog_MessageNoReason").arg(sSource);
    else if (sReason.startsWith(QLatin1Char('#')))
        sMessage =
            Translate("Monitor_RestartRequestedDialog_Message").arg(TranslateKey(sReason.mid(1)));
    else
        sMessage = Translate("Monitor_RestartRequestedDialog_Message").arg(sReason);
    const int nResult = CQVRMessageBox::Show(
        nullptr, Translate("Monitor_RestartRequestedDialog_Title").arg(sSource),
        QString::fromLatin1(k_pchWarningIcon), sMessage,
        Translate("Monitor_RestartRequestedDialog_Restart"), true,
        Translate("Monitor_RestartRequestedDialog_Quit"));
    if (nResult == CQVRMessageBox::k_nFirstButton)
        RestartSystem(sExecutable, sArguments, sWorkingDirectory);
    else
        QCoreApplication::quit();
}

void CQStatusPanelController::OnDriverRequestedQuit() {
    LogInfo("Quitting Lumetra at the request of a driver\n");
    QuitGracefully();
}

// Runs for every device that comes up. A headset may first lead to a restart or a reconnection;
// after that, the devices present decide whether the firmware reminder is due.
void CQStatusPanelController::OnTrackedDeviceActivated(vr::TrackedDeviceIndex_t unDevice) {
    LogInfo("Tracked device activated: %d", static_cast<int>(unDevice));
    CQVRStatusController::Instance()->CheckStreamingAudioEndpoint();
    if (unDevice == vr::k_unTrackedDeviceIndex_Hmd) {
        CQVRController* pRuntime = CQVRController::Instance();
        const bool bAllowed = pRuntime->IsReconnectionAllowed();
        LogInfo("Reconnection allowed: %d", bAllowed);
        if (bAllowed) {
            const bool bWireless = pRuntime->ExpectWirelessHeadset();
            LogInfo("ExpectWirelessHeadset: %d", bWireless);
            // A headset that is not expected to be wireless makes this application restart itself,
            // and the early return skips the reminder, as this process is on its way out. For a
            // wireless one the process carries on and the runtime controller is told of the
            // reconnection.
            if (!bWireless) {
                RestartSelf();
                return;
            }
            pRuntime->OnHmdReconnected();
        }
    }
    vr::IVRSystem* pSystem = vr::VRSystem();
    if (!pSystem)
        return;
    bool bHeadset = false;
    int nControllers = 0;
    // Counts over all device slots rather than looking at unDevice alone, so the order in which
    // the devices come up does not matter.
    for (vr::TrackedDeviceIndex_t unIndex = 0; unIndex < vr::k_unMaxTrackedDeviceCount; ++unIndex) {
        const vr::ETrackedDeviceClass eClass = pSystem->GetTrackedDeviceClass(unIndex);
        bHeadset |= eClass == vr::TrackedDeviceClass_HMD;
        nControllers += eClass == vr::TrackedDeviceClass_Controller;
    }
    // The reminder needs a headset and at least two controllers. A headset with one controller
    // does nothing yet; when the second is activated, the count reaches 2 and the check runs.
    if (bHeadset && nControllers > 1)
        CheckFirmwareUpdateReminder();
}

void CQStatusPanelController::OnHeadsetDisplayDisconnected() {
    AddWarning(DismissableWarning_HeadsetDisplayDisconnected);
}

void CQStatusPanelController::OnHeadsetDisplayReconnected() {
    RemoveWarning(DismissableWarning_HeadsetDisplayDisconnected);
    // A display that is back also settles the request to disconnect and reconnect the headset, so
    // both warnings go together.
    RemoveWarning(DismissableWarning_RequestDisconnectReconnect);
}

void CQStatusPanelController::OnRequestDisconnectReconnect() {
    AddWarning(DismissableWarning_RequestDisconnectReconnect);
}

void CQStatusPanelController::OnHeadsetTetherDisconnected() {
    AddWarning(DismissableWarning_HeadsetTetherDisconnected);
}

void CQStatusPanelController::OnHeadsetTetherReconnected() {
    RemoveWarning(DismissableWarning_HeadsetTetherDisconnected);
}

void CQStatusPanelController::OnHDCPError(vr::EHDCPError eCode) {
    vr::IVRSystem* pSystem = vr::VRSystem();
    const bool bToggle = pSystem && pSystem->GetBoolTrackedDeviceProperty(
                                        vr::k_unTrackedDeviceIndex_Hmd,
                                        vr::Prop_Hmd_SupportsHDCP14LegacyCompat_Bool, nullptr);
    // The variant with the toggle is chosen only if the headset reports support for the legacy
    // mode. Without a runtime interface bToggle is false and the plain warning is used.
    const EDismissableWarning eWarning =
        bToggle ? DismissableWarning_HDCPErrorWithToggleOption : DismissableWarning_HDCPError;
    if (eCode == vr::HDCPError_None)
        RemoveWarning(eWarning);
    else
        AddWarning(eWarning);
}

void CQStatusPanelController::OnOutOfVideoMemory() {
    AddWarning(DismissableWarning_OutOfVideoMemory);
}

void CQStatusPanelController::OnSceneApplicationUsingWrongGraphicsAdapter(int) {
    AddWarning(DismissableWarning_SceneApplicationUsingWrongGraphicsAdapter);
}

// The wrong-adapter warning concerns a scene application, so a change of focus drops it. If the
// problem is reported again, OnSceneApplicationUsingWrongGraphicsAdapter adds it anew.
void CQStatusPanelController::OnSceneFocusChanged(int, int) {
    emit SIG_ApplicationStateHasChanged();
    RemoveWarning(DismissableWarning_SceneApplicationUsingWrongGraphicsAdapter);
}

void CQStatusPanelController::OnSceneApplicationChanged(int, int) {
    // A scene change repeats the reminder check only once m_bFirmwareReminderRan is set, and then
    // 10000 ms later instead of at once. The slot is queued by its name, so renaming
    // CheckFirmwareUpdateReminder means changing this string too.
    if (m_bFirmwareReminderRan)
        QueueSlot(k_nFirmwareReminderAfterSceneChangeMs, "CheckFirmwareUpdateReminder");
    emit SIG_ApplicationStateHasChanged();
}

// Changes only whether the view is shown: the current display mode and eye mode are passed back
// in, so a show after a hide brings the same picture back.
void CQStatusPanelController::OnHeadsetViewShowRequested() {
    SetHeadsetViewState(true, m_nHeadsetViewDisplayMode, m_nHeadsetViewEyeMode, true);
}

void CQStatusPanelController::OnHeadsetViewHideRequested() {
    SetHeadsetViewState(false, m_nHeadsetViewDisplayMode, m_nHeadsetViewEyeMode, true);
}

// Quit.

bool CQStatusPanelController::GetRunningAppName(const QString& sTitle, const QString& sFormat) {
    // Returns true when the caller may go ahead and false only when the user cancels. Whatever
    // keeps the question from being asked, such as no scene mixer, no readable key or no name,
    // counts as permission, so a quit is never blocked by a failed lookup.
    vr::IVRApplications* pApplications = vr::VRApplications();
    if (!vr::SceneMixer() || !pApplications)
        return true;
    const uint32_t unScenePid = pApplications->GetCurrentSceneProcessId();
    // System applications are passed over without a question. The longest listed key has 40
    // characters, so 128 bytes are plenty for this comparison.
    if (const auto key = SceneApplicationKey(pApplications, unScenePid, 128);
        key && IsSystemApplication(*key)) {
        return true;
    }
    qDebug("CQStatusPanelController::GetRunningAppName");
    const auto key = SceneApplicationKey(pApplications, unScenePid, 1024);
    if (!key)
        return true;
    // Zero-filled, so that the test for an empty name below also holds when the call writes
    // nothing.
    std::array<char, 1024> rchName{};
    vr::EVRApplicationError eError = vr::VRApplicationError_None;
    pApplications->GetApplicationStringProperty(key->toUtf8().constData(),
                                                vr::VRApplicationProperty_Name_String,
                                                rchName.data(), rchName.size(), &eError);
    if (eError != vr::VRApplicationError_None || rchName[0] == '\0')
        return true;
    const int nResult = CQVRMessageBox::Show(
        nullptr, sTitle, QString::fromLatin1(k_pchWarningIcon),
        QString(sFormat).replace(QLatin1String("%1"), QString::fromUtf8(rchName.data())),
        Translate("MessageBox_OK"), false, Translate("MessageBox_Cancel"));
    // Only the cancel button refuses; any other result of the box lets the action go on.
    return nResult != CQVRMessageBox::k_nSecondButton;
}

void CQStatusPanelController::OnQuitAction() {
    if (!GetRunningAppName(Translate("ShutdownWhileAppRunning_Title"),
                           Translate("ShutdownWhileAppRunning_Format"))) {
        return;
    }
    SetSystemState(LumetraSystemState_ShutdownRequested);
    // The request may not have taken effect, so the origin of the quit is noted only if the system
    // is really shutting down. The null check on the action matters: in a direct call sender() is
    // null and would otherwise equal a missing action.
    if (IsSystemShuttingDown()) {
        const QAction* pQuitAction = GetMenuAction("MenuAction_Quit");
        m_bQuitFromMenu = pQuitAction && sender() == pQuitAction;
    }
}

// Requests the shutdown without asking about a running application; the variant below asks first.
void CQStatusPanelController::RequestSystemShutdown() {
    SetSystemState(LumetraSystemState_ShutdownRequested);
}

// False means that the user cancelled or that the state did not change to shutting down; true
// means that the shutdown is under way.
bool CQStatusPanelController::RequestSystemShutdown_UserCanCancel() {
    if (!GetRunningAppName(Translate("ShutdownWhileAppRunning_Title"),
                           Translate("ShutdownWhileAppRunning_Format"))) {
        return false;
    }
    SetSystemState(LumetraSystemState_ShutdownRequested);
    return IsSystemShuttingDown();
}

void CQStatusPanelController::InitiateSystemShutdown() {
    // The base stations are not part of this build, so none needs its quit-time power
    // management waited for.
    QuitGracefully();
}

void CQStatusPanelController::OnWaitForFinalInteractions() {
    QuitGracefully();
}

// Ends the whole system through the runtime where possible. Without a control panel, or with
// "-nomaster" on the command line, only this application quits. This test comes before the others,
// which need pControlPanel.
void CQStatusPanelController::QuitGracefully() {
    vr::IVRControlPanel* pControlPanel = vr::VRControlPanel();
    if (!pControlPanel || QCoreApplication::arguments().contains(QStringLiteral("-nomaster"))) {
        LogInfo("[System] Quit gracefully: force quit now.\n");
        QCoreApplication::quit();
        return;
    }
    LogInfo("[System] Quit gracefully: Waiting for process quitting...\n");
    // For a restart of this application alone, QuitAll is not called: the runtime gets a hint that
    // its master process will be back, and only this process ends.
    if (m_bRestartSelf) {
        LogInfo("[System] Quit gracefully: Restarting, force quit now.\n");
        pControlPanel->SetMasterProcessRestartHint();
        QCoreApplication::quit();
        return;
    }
    if (!pControlPanel->QuitAll(m_bRestartPending)) {
        LogInfo("[System] Quit gracefully: Failed, force quit now.\n");
        QCoreApplication::quit();
    }
    // Otherwise the runtime's quit event ends the application.
}

// Restart.

void CQStatusPanelController::RestartSystem(const QString& sExecutable, const QString& sArguments,
                                            const QString& sWorkingDirectory) {
    RequestRestart(false, sExecutable, sArguments, sWorkingDirectory);
}

void CQStatusPanelController::RestartSelf() {
    RequestRestart(true, {}, {}, {});
}

void CQStatusPanelController::RequestRestart(bool bRestartSelf, const QString& sExecutable,
                                             const QString& sArguments,
                                             const QString& sWorkingDirectory) {
    // Once a restart of this application alone has been requested, a later RestartSystem does not
    // undo it. The overrides, in contrast, are replaced by each request, so empty arguments clear
    // earlier ones.
    m_bRestartSelf |= bRestartSelf;
    m_sRestartOverrideExecutable = sExecutable;
    m_sRestartOverrideArguments = sArguments;
    m_sRestartOverrideWorkingDirectory = sWorkingDirectory;
    // Comes last, so that whatever the state change sets off already finds the flag and the
    // overrides in place.
    SetSystemState(LumetraSystemState_Restart);
}

namespace {

/// The headset's model, which picks the helper that restarts it.
QString ReadHeadsetControllerType() {
    // Gives an empty string when there is no runtime or the property cannot be read; callers pass
    // that to ChooseHeadsetRebootHelper like any other type.
    vr::IVRSystem* pSystem = vr::VRSystem();
    if (!pSystem)
        return {};
    char rchType[256] = {};
    vr::ETrackedPropertyError eError = vr::TrackedProp_Success;
    pSystem->GetStringTrackedDeviceProperty(vr::k_unTrackedDeviceIndex_Hmd,
                                            vr::Prop_ControllerType_String, rchType,
                                            sizeof(rchType), &eError);
    return eError == vr::TrackedProp_Success ? QString::fromUtf8(rchType) : QString();
}

} // namespace

bool CQStatusPanelController::CanRebootHeadset() const {
    return ChooseHeadsetRebootHelper(ReadHeadsetControllerType()) != EHeadsetRebootHelper::None;
}

// Asks about a running application first, then reads the headset's type afresh. Without a matching
// helper or a host, the whole system is restarted instead.
void CQStatusPanelController::OnRebootHMDUserCanCancel() {
    if (!GetRunningAppName(Translate("RebootWhileAppRunning_Title"),
                           Translate("RebootWhileAppRunning_Format"))) {
        return;
    }
    const EHeadsetRebootHelper eHelper = ChooseHeadsetRebootHelper(ReadHeadsetControllerType());
    // The reboot window pauses and restarts the runtime through the host.
    if (eHelper == EHeadsetRebootHelper::None || !IStatusPanelHost::Get()) {
        RestartSystem();
        return;
    }
    auto* pWindow = new CQRebootHelper(MakeHeadsetRebootHelper(eHelper));
    pWindow->StartRebootSequence();
}

// Builds the command as the respawner's path, its own arguments with this process's id and the
// working directory, and then the program to start with its arguments. An empty list means that no
// runtime folder was found.
QStringList CQStatusPanelController::GetRestartCommandLine() const {
    CPathRegistry registry;
    std::string sError;
    if (!registry.Load(&sError))
        LogInfo("[System] Unable to read the path registry: %s\n", sError.c_str());
    // A reset of the setup has just moved the registry aside: the runtime that this program
    // lies in restarts the system then.
    std::string sRuntime = registry.GetRuntimePath();
    if (sRuntime.empty())
        sRuntime = GetRuntimeInstallPath();
    if (sRuntime.empty())
        return {};

    QString sWorkingDirectory = QDir::currentPath();
    QStringList program;
    // The order sets the precedence: a restart of this application wins over an override, and an
    // override wins over the launch program. Only the override brings its own working directory;
    // the others keep the current one.
    if (m_bRestartSelf) {
        program = {QString::fromStdString(RuntimeFile(sRuntime, "bin\\win64\\statuspanel.exe")),
                   QStringLiteral("-nokillprocess")};
    } else if (!m_sRestartOverrideExecutable.isEmpty()) {
        program = QStringList{m_sRestartOverrideExecutable} +
                  m_sRestartOverrideArguments.split(QLatin1Char(' '));
        sWorkingDirectory = m_sRestartOverrideWorkingDirectory;
    } else {
        program = {QString::fromStdString(RuntimeFile(sRuntime, "bin\\win64\\launchgate.exe")),
                   QStringLiteral("-startupreason"), QStringLiteral("lumetra_restart")};
    }
    return QStringList{QString::fromStdString(RuntimeFile(sRuntime, "bin\\win64\\respawner.exe")),
                       QStringLiteral("start"),
                       Translate("MessageBox_RestartLumetra"),
                       QStringLiteral("1000"),
                       QString::number(ProcessGetCurrentId()),
                       sWorkingDirectory} +
           program;
}

// Entry 0 of the command line is the program and the rest are its arguments. Failures are only
// logged, so the quit goes on without a restart.
void CQStatusPanelController::StartRestartProgram() {
    const QStringList commandLine = GetRestartCommandLine();
    if (commandLine.isEmpty()) {
        LogInfo("[System] No runtime folder is registered, so nothing restarts the system\n");
        return;
    }
    std::vector<std::string> arguments;
    for (qsizetype nArgument = 1; nArgument < commandLine.size(); ++nArgument)
        arguments.push_back(commandLine[nArgument].toStdString());
    if (std::string sError;
        !SpawnProcess(commandLine[0].toStdString(), arguments, {}, nullptr, &sError)) {
        LogInfo("[System] Unable to start the restart program: %s\n", sError.c_str());
    }
}

// Shutdown.

void CQStatusPanelController::OnAboutToQuit() {
    // Several paths above call quit() directly without entering the shutdown state, so it is
    // entered here. The test avoids entering it a second time or in the middle of another
    // transition.
    if (!m_bInTransition && m_eSystemState != LumetraSystemState_Shutdown)
        SetSystemState(LumetraSystemState_Shutdown);
    // Started after the shutdown state has been requested, so the respawner is launched as late as
    // possible and receives the id of a process that is already ending.
    if (m_bRestartPending)
        StartRestartProgram();
}

void CQStatusPanelController::StopControllerTimers() {
    for (QTimer* pTimer :
         {m_pPerfGraphTimer, m_pApplicationStateTimer, m_pIdentifyTimer, m_pTrayHostTimer}) {
        if (pTimer)
            pTimer->stop();
    }
}

void CQStatusPanelController::Shutdown() {
    // The headset view's state is applied once more after this, and the timers would reach the
    // objects deleted here: both see null pointers and stopped timers.
    StopControllerTimers();
    CVRTimingHistory::Instance()->OnShutdown();
    CVRFramePerfStats::Instance()->LogDropReport();
    RestorePowerScheme();
    m_pAudioController->Shutdown();
    m_webHelperState.Close();
    // The stations go to standby while the runtime that reads their settings is still there.
    CQBaseStationController::Instance()->Shutdown(false);
    CQVRController::Instance()->Shutdown(m_bRestartSelf);
    CQVRStatusController::Instance()->Shutdown();
    m_pSecondInstance.reset();
    // The window drops its pointer to the tray icon before the icon is deleted on the next line.
    if (m_pStatusWindow)
        m_pStatusWindow->SetSystemTrayIcon(nullptr);
    delete std::exchange(m_pTrayIcon, nullptr);
    m_pHeadsetWarning.reset();
    m_pHeadsetViewWindow.clear();
    // deleteLater leaves the deletion to Qt's event handling, while the member becomes null at
    // once, so later code in this class takes the window as gone.
    if (m_pStatusWindow)
        m_pStatusWindow->deleteLater();
    m_pStatusWindow = nullptr;
}
