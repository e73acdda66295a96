// Room setup, the tutorial, the media player and application launches; the play area's first
// report, the application-state poll, the firmware reminder and the help menu's links.

#include "statuspanel/core/actionprompts.h"
#include "statuspanel/core/statuspanelcontroller.h"
#include "statuspanel/firmware/firmwarewizard.h"

#include "statuspanel/runtime/vrcontroller.h"
#include "tandril/applications.h"
#include "tandril/chaperone.h"
#include "tandril/frametiming.h"
#include "tandril/internal/chaperoneinternal.h"
#include "tandril/overlay.h"
#include "tandril/scenemixer.h"
#include "tandril/tandril_api.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcore/log.h"
#include "vrcore/process.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QTimer>
#include <QUrl>

namespace {

constexpr const char* k_pchRoomSetup = "tandril.tool.lumetra_room_setup";
constexpr const char* k_pchTutorial = "tandril.tool.lumetra_tutorial";
constexpr const char* k_pchMediaPlayer = "tandril.tool.lumetra_media_player";
constexpr const char* k_pchHomeEnvironment = "tandril.tool.lumetra_environments";
constexpr int k_nRoomSetupPollMs = 1000;
constexpr uint32_t k_unNameBufferSize = 1024;
constexpr uint32_t k_unKeyBufferSize = 128;
constexpr vr::TrackedDeviceIndex_t k_unDevicesToRemind = 64;
constexpr int k_nCalibrationUnknown = 200;
constexpr int k_nBaseStationsUninitialized = 201;
constexpr int k_nBaseStationsConflict = 202;
constexpr uint32_t k_unAsyncReprojection = 4;
constexpr uint32_t k_unMotionSmoothing = 8;

vr::IVRApplications* Applications() {
    return static_cast<vr::IVRApplications*>(
        vr::VR_GetGenericInterface(vr::IVRApplications_Version, nullptr));
}

vr::ISceneMixer* Compositor() {
    return static_cast<vr::ISceneMixer*>(
        vr::VR_GetGenericInterface(vr::ISceneMixer_Version, nullptr));
}

vr::IVRChaperone* PlayArea() {
    return static_cast<vr::IVRChaperone*>(
        vr::VR_GetGenericInterface(vr::IVRChaperone_Version, nullptr));
}

int ReadCalibrationState() {
    vr::IVRChaperone* pPlayArea = PlayArea();
    return pPlayArea ? int(pPlayArea->GetCalibrationState()) : k_nCalibrationUnknown;
}

/// The key of the application that has the scene focus; empty when there is none.
std::string GetSceneFocusApplicationKey() {
    vr::IVRApplications* pApplications = Applications();
    vr::ISceneMixer* pCompositor = Compositor();
    if (!pApplications || !pCompositor)
        return {};
    char rchKey[k_unKeyBufferSize] = {};
    if (pApplications->GetApplicationKeyForProcess(pCompositor->GetSceneFocusProcessId(), rchKey,
                                                   sizeof(rchKey)) != vr::VRApplicationError_None)
        return {};
    return rchKey;
}

} // namespace

bool CQStatusPanelController::IsFirstSetupUIShown() const {
    // The first-setup flow shows the tray and the status window once it reached them.
    return m_bTrayBuilt;
}

bool CQStatusPanelController::LaunchApplicationByKey(const QString& sAppKey, bool bForce) {
    const LumetraSystemState_t eState = GetSystemState();
    if (!bForce &&
        (eState == LumetraSystemState_Installing || eState == LumetraSystemState_Startup))
        return false;
    const QByteArray key = sAppKey.toUtf8();
    vr::IVRApplications* pApplications = Applications();
    if (!pApplications) {
        LogInfo("[System] Could not run %s, because VRApplications is not available.\n",
                key.constData());
        TellWithInformationBox(
            "MonitorController_Information_Title",
            TranslateControllerText("MonitorController_ApplicationsInterfaceNotAvailable")
                .arg(sAppKey));
        return false;
    }
    LogInfo("[System] Launching %s\n", key.constData());
    const vr::EVRApplicationError eError = pApplications->LaunchApplication(key.constData());
    emit SIG_ApplicationStateHasChanged();
    if (eError == vr::VRApplicationError_None)
        return true;

    char rchName[k_unNameBufferSize] = {};
    vr::EVRApplicationError eNameError = vr::VRApplicationError_None;
    pApplications->GetApplicationStringProperty(key.constData(),
                                                vr::VRApplicationProperty_Name_String, rchName,
                                                sizeof(rchName), &eNameError);
    const QString sName =
        eNameError == vr::VRApplicationError_None ? QString::fromUtf8(rchName) : sAppKey;
    const char* pchError = pApplications->GetApplicationErrorName(eError);
    LogInfo("[System] Launching %s failed because %s\n", key.constData(), pchError);
    if (eError == vr::VRApplicationError_ApplicationAlreadyRunning ||
        eError == vr::VRApplicationError_ApplicationAlreadyStarting)
        return false;
    TellWithInformationBox("MonitorController_Information_Title",
                           TranslateControllerText("MonitorController_ApplicationCouldNotStart")
                               .arg(sName, TranslateControllerText(pchError)));
    return false;
}

bool CQStatusPanelController::IsRoomSetupRunning() {
    vr::IVRApplications* pApplications = Applications();
    return pApplications && pApplications->GetProcessIdForApplication(k_pchRoomSetup) != 0;
}

void CQStatusPanelController::ShowLaunchActionsThatCanRun() {
    // An entry whose application is not installed would only say that it could not start it.
    vr::IVRApplications* pApplications = Applications();
    const auto isInstalled = [&](const char* pchKey) {
        return pApplications && pApplications->IsApplicationListed(pchKey);
    };
    vr::IVRChaperoneInternal* pPlayAreaInternal = vr_internal::VRChaperoneInternal();
    const bool bDriverPlayArea =
        pPlayAreaInternal && pPlayAreaInternal->IsUsingDriverProvidedChaperone();
    const std::pair<const char*, bool> entries[] = {
        {"MenuAction_RunRoomSetup", isInstalled(k_pchRoomSetup) && !bDriverPlayArea},
        {"MenuAction_RunTutorial", isInstalled(k_pchTutorial)},
        {"MenuAction_RunMediaPlayer", isInstalled(k_pchMediaPlayer)},
    };
    for (const auto& [pchAction, bShown] : entries) {
        if (QAction* pAction = GetMenuAction(pchAction))
            pAction->setVisible(bShown);
    }
}

void CQStatusPanelController::OnRunRoomSetupAction() {
    LaunchApplicationByKey(QString::fromLatin1(k_pchRoomSetup), false);
    emit SIG_ApplicationStateHasChanged();
}

void CQStatusPanelController::OnRunTutorialAction() {
    LaunchApplicationByKey(QString::fromLatin1(k_pchTutorial), false);
}

void CQStatusPanelController::OnRunMediaPlayerAction() {
    LaunchApplicationByKey(QString::fromLatin1(k_pchMediaPlayer), false);
}

void CQStatusPanelController::OnSetupRunRoomSetup() {
    LaunchApplicationByKey(QString::fromLatin1(k_pchRoomSetup), true);
    QTimer::singleShot(k_nRoomSetupPollMs, this,
                       &CQStatusPanelController::OnCheckRoomSetupIsStillRunning);
    emit SIG_ApplicationStateHasChanged();
}

void CQStatusPanelController::OnChaperoneUniverseHasChanged() {
    const int nState = ReadCalibrationState();
    if (!m_bFirstUniverseChangePending)
        return;
    if (nState == k_nCalibrationUnknown) {
        LogInfo("[System] Chaperone tries to change for the first time, but is invalid\n");
        return;
    }
    LogInfo("[System] Chaperone Universe changes for the first time\n");
    m_bFirstUniverseChangePending = false;

    const bool bRoomSetupNeeded =
        nState == k_nBaseStationsUninitialized || nState == k_nBaseStationsConflict;
    const LumetraSystemState_t eState = GetSystemState();
    const bool bSetupState =
        eState == LumetraSystemState_Installing || eState == LumetraSystemState_Startup;
    const bool bInstalling = m_bSetupMode || eState == LumetraSystemState_Installing;
    if (!bRoomSetupNeeded)
        LogInfo("[System] Chaperone does not indicate room setup\n");
    else
        LogInfo("[System] Chaperone indicates room setup (%s %s).\n",
                bSetupState ? "Setup Mode" : "", bInstalling ? "Installing" : "");

    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype nLaunchUrl = arguments.indexOf(QStringLiteral("-launchurl"));
    if (nLaunchUrl < 0) {
        if (!arguments.contains(QStringLiteral("-nohome")) && bRoomSetupNeeded && !bSetupState &&
            !bInstalling)
            StartRoomSetupForPlayArea(nState);
        return;
    }
    if (!bRoomSetupNeeded || bSetupState || bInstalling) {
        if (nLaunchUrl + 1 < arguments.size()) {
            const QString sUrl = arguments[nLaunchUrl + 1];
            LogInfo("Launching url because of -launchurl %s\n", sUrl.toUtf8().constData());
            ShellOpen(sUrl.toStdString());
        }
        return;
    }
    if (AskWithInformationBox("NeedRoomSetupNoLaunch_Header",
                              TranslateControllerText("NeedRoomSetupNoLaunch_Message")))
        StartRoomSetupForPlayArea(nState);
}

void CQStatusPanelController::StartRoomSetupForPlayArea(int nCalibrationState) {
    LogInfo("[System] Launching room setup, because calibration state was %d.\n",
            nCalibrationState);
    LaunchApplicationByKey(QString::fromLatin1(k_pchRoomSetup), false);
    m_bRoomSetupLaunchedByPlayAreaCheck = true;
    QTimer::singleShot(k_nRoomSetupPollMs, this,
                       &CQStatusPanelController::OnCheckRoomSetupIsStillRunning);
    emit SIG_ApplicationStateHasChanged();
}

void CQStatusPanelController::OnChaperoneDataHasChanged() {
    if (m_bConnectingStarted)
        LogInfo("[System] The chaperone file has changed on disk.\n");
}

void CQStatusPanelController::OnCheckRoomSetupIsStillRunning() {
    if (!m_bSetupMode && !m_bRoomSetupLaunchedByPlayAreaCheck)
        return;
    if (Applications() && IsRoomSetupRunning()) {
        QTimer::singleShot(k_nRoomSetupPollMs, this,
                           &CQStatusPanelController::OnCheckRoomSetupIsStillRunning);
        return;
    }
    emit SIG_ApplicationStateHasChanged();
    if (!m_bRoomSetupLaunchedByPlayAreaCheck) {
        emit SIG_SetupEnded();
        return;
    }
    if (m_bFirstSetupDetected) {
        if (QFile::exists(QStringLiteral("config:chaperone_info.vrchap")))
            LaunchApplicationByKey(QString::fromLatin1(k_pchTutorial), false);
        else
            LogInfo("[System] Detected first setup.\n");
        return;
    }
    if (vr::IVRSettings* pSettings = vr::VRSettings();
        pSettings && pSettings->GetBool("lumetra", "enableHomeApp"))
        LaunchApplicationByKey(QString::fromLatin1(k_pchHomeEnvironment), false);
}

void CQStatusPanelController::OnApplicationStateTimerTimeout() {
    if (!CQVRController::Instance()->GetCompositor())
        return;
    ApplicationState_t state = m_applicationState;
    auto* pOverlay =
        static_cast<vr::IVROverlay*>(vr::VR_GetGenericInterface(vr::IVROverlay_Version, nullptr));
    if (vr::ISceneMixer* pCompositor = Compositor(); pOverlay && pCompositor) {
        state.bDashboardVisible = pOverlay->IsDashboardVisible();
        vr::FrameTiming_t timing{};
        timing.unSize = sizeof(timing);
        if (pCompositor->CopyFrameTimingRecord(&timing, 0)) {
            state.bAsyncReprojection = (timing.unReprojectionFlags & k_unAsyncReprojection) != 0;
            state.bMotionSmoothing = (timing.unReprojectionFlags & k_unMotionSmoothing) != 0;
            state.bPresentedMoreThanOnce = timing.unNumFramePresents > 1;
        }
    }
    if (vr::IVRChaperone* pPlayArea = PlayArea())
        state.bBoundsVisible = pPlayArea->GetBoundsVisible();
    const bool bChanged = state != m_applicationState;
    m_applicationState = state;
    if (bChanged)
        emit SIG_ApplicationStateHasChanged();
}

void CQStatusPanelController::CheckFirmwareUpdateReminder() {
    const LumetraSystemState_t eState = GetSystemState();
    if (IsSystemPaused() || eState == LumetraSystemState_Shutdown ||
        eState == LumetraSystemState_ShutdownRequested || eState == LumetraSystemState_Restart ||
        m_bRestartPending || m_bFirmwareReminderRan)
        return;
    m_bFirmwareReminderRequested = true;
    if (!m_bTenSecondsElapsed)
        return;
    const std::string sFocus = GetSceneFocusApplicationKey();
    if (sFocus == k_pchRoomSetup || sFocus == k_pchTutorial)
        return;
    m_bFirmwareReminderRequested = false;
    m_bFirmwareReminderRan = true;
    vr::IVRSystem* pSystem = vr::VRSystem();
    if (!pSystem || CQVRController::Instance()->AnyKnownUsbDevicePresent())
        return;
    for (vr::TrackedDeviceIndex_t unDevice = 0; unDevice < k_unDevicesToRemind; ++unDevice) {
        vr::ETrackedPropertyError eError = vr::TrackedProp_Success;
        if (pSystem->GetBoolTrackedDeviceProperty(unDevice, vr::Prop_Firmware_RemindUpdate_Bool,
                                                  &eError) &&
            eError == vr::TrackedProp_Success) {
            CQVRFirmwareWizard::Instance()->ShowUpdateReminder();
            return;
        }
    }
}

void CQStatusPanelController::OnWebsiteAction() {
    const auto* pAction = qobject_cast<QAction*>(sender());
    const QString sUrl = pAction ? pAction->property("url").toString() : QString();
    if (!sUrl.isEmpty())
        QDesktopServices::openUrl(QUrl(sUrl));
}
