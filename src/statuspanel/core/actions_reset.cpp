// Safe mode, the resets of settings and of the whole setup, and the runtime's folders.

#include "statuspanel/core/actionprompts.h"
#include "statuspanel/core/numberedbackup.h"
#include "statuspanel/core/statuspanelcontroller.h"

#include "statuspanel/window/dismissablewarnings.h"
#include "statuspanel/window/vrstatuscontroller.h"
#include "tandril/internal/appcoreinternal.h"
#include "tandril/tandril_api.h"
#include "vrcommon/settings/settingsmanager.h"
#include "vrcore/files.h"
#include "vrcore/json.h"
#include "vrcore/log.h"
#include "vrcore/pathregistry.h"
#include "vrcore/process.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>

#include <array>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

constexpr std::array k_qtSettingsGroups = {
    "diagnostics",
    "frametiming",
    "logfiles",
    "notifications",
    "playlist",
    "playlisteditor",
    "playlistplayer",
    "settings",
    "setup",
    "setupwindow",
    "statesimulator",
    "status",
    "statusreport",
    "lumetrastatus",
    "systemreport",
    "testcontrollerwindow",
    "welcome",
    "startup",
    "basestationpowermanagement",
};

constexpr std::array k_collisionBoundsKeys = {
    "CollisionBoundsStyle",       "CollisionBoundsGroundPerimeterOn", "CollisionBoundsColorGammaR",
    "CollisionBoundsColorGammaG", "CollisionBoundsColorGammaB",       "CollisionBoundsColorGammaA",
};

void ShowDriverManager() {
    if (auto* pInternal = static_cast<vr::IAppCoreInternal*>(
            vr::VR_GetGenericInterface(vr::IAppCoreInternal_Version, nullptr)))
        pInternal->ShowUI(vr::ShowUIPage_DriverManager);
}

/// The file behind a search path such as "config:lumetra.vrsettings"; empty when it is not there.
std::string ResolveSearchPath(const char* pchPath) {
    return QFileInfo(QString::fromLatin1(pchPath)).canonicalFilePath().toStdString();
}

/// The runtime folder of this program: the nearest "runtime" folder above it, else the root
/// that its program folder lies in.
std::string FindOwnRuntimeFolder(const std::string& sExecutable) {
    std::string sRuntime =
        FindFileInParentFolders(fs::path(sExecutable).parent_path().string(), "runtime");
    if (sRuntime.empty()) {
        std::error_code error;
        sRuntime = fs::weakly_canonical(fs::path(sExecutable) / "../../..", error).string();
    }
    return sRuntime;
}

/// Lets the user pick a folder for one of the path registry's lists, and saves the choice.
template <typename GetPath, typename SetPath>
void ChooseRegistryFolder(const char* pchTitle, GetPath getPath, SetPath setPath) {
    CPathRegistry registry;
    registry.Load();
    const QString sFolder = QFileDialog::getExistingDirectory(
        nullptr, TranslateControllerText(pchTitle), QString::fromStdString(getPath(registry)),
        QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (sFolder.isEmpty())
        return;
    setPath(registry, QDir::toNativeSeparators(sFolder).toStdString());
    if (!registry.Save())
        LogInfo("[System] Failed to write the path registry %s\n",
                PathRegistry_GetFilePath().c_str());
}

/// A running server holds the user's settings in memory and writes all of them at its next save,
/// also as it quits for the restart: the values of a file moved aside leave its copy too, or that
/// save would bring the old file back.
void ForgetRunningSettings(const Json::Value& moved) {
    vr::IVRSettings* pRunning = vr::VRSettings();
    if (!pRunning || !moved.isObject())
        return;
    for (const std::string& sSection : moved.getMemberNames()) {
        if (!moved[sSection].isObject())
            continue;
        for (const std::string& sKey : moved[sSection].getMemberNames())
            pRunning->RemoveKeyInSection(sSection.c_str(), sKey.c_str());
    }
}

} // namespace

void CQStatusPanelController::ChangeSafeMode(bool bEnable, bool bShowUI) {
    if (!bEnable) {
        ShowDriverManager();
        return;
    }
    CSettingsManager settings;
    if (settings.Init() != vr::VRSettingsError_None) {
        LogInfo("Failed to initialize settings.\n");
        return;
    }
    if (settings.GetBool("lumetra", "enableSafeMode") == bEnable)
        return;
    if (bShowUI &&
        !AskWithInformationBox("MonitorController_SwitchSafeMode_Header",
                               TranslateControllerText("MonitorController_EnableSafeMode_Text")))
        return;
    settings.SetBool("lumetra", "enableSafeMode", bEnable);
    // A running server holds the settings too, and writes its own copy with its next change:
    // without the value it would undo the file written here.
    if (vr::IVRSettings* pRunning = vr::VRSettings())
        pRunning->SetBool("lumetra", "enableSafeMode", bEnable);
    CQVRStatusController::Instance()->ResetDismissedWarning(DismissableWarning_LumetraInSafeMode);
    RestartSystem();
}

void CQStatusPanelController::OnEnableSafeMode() {
    qDebug("CQStatusPanelController::OnEnableSafeMode");
    Instance()->ChangeSafeMode(true, true);
}

void CQStatusPanelController::OnDisableSafeMode() {
    qDebug("CQStatusPanelController::OnDisableSafeMode");
    ShowDriverManager();
}

void CQStatusPanelController::OnResetCameraSettings() {
    if (vr::IVRSettings* pSettings = vr::VRSettings())
        pSettings->RemoveSection("camera");
}

void CQStatusPanelController::OnResetCollisionBoundsSettings() {
    vr::IVRSettings* pSettings = vr::VRSettings();
    if (!pSettings)
        return;
    for (const char* pchKey : k_collisionBoundsKeys)
        pSettings->RemoveKeyInSection("collisionBounds", pchKey);
}

void CQStatusPanelController::OnResetCompositorBackgroundSettings() {
    if (vr::IVRSettings* pSettings = vr::VRSettings())
        pSettings->RemoveKeyInSection("lumetra", "background");
}

bool CQStatusPanelController::ResetCompleteSetup(bool bAsk) {
    if (bAsk && !AskWithInformationBox(
                    "MonitorController_Information_Title",
                    TranslateControllerText("MonitorController_ResetCompleteSetup_Text")))
        return false;
    ResetQtSettings();
    // Each file is moved aside, never deleted. One that cannot be moved stops the reset, so that
    // the setup is not left half wiped while it reports success.
    const std::string sSettings = ResolveSearchPath("config:lumetra.vrsettings");
    const std::array files = {
        PathRegistry_GetFilePath(),
        ResolveSearchPath("config:chaperone_info.vrchap"),
        sSettings,
    };
    for (const std::string& sFile : files) {
        if (sFile.empty() || !FileExists(sFile))
            continue;
        Json::Value settings;
        if (sFile == sSettings)
            Json_ReadFile(sFile, settings);
        if (!RenameToNumberedBackup(QString::fromStdString(sFile))) {
            LogInfo("[System] The setup was not reset, since %s could not be moved aside\n",
                    sFile.c_str());
            return false;
        }
        ForgetRunningSettings(settings);
    }
    return true;
}

void CQStatusPanelController::ResetQtSettings() {
    QSettings settings;
    for (const char* pchGroup : k_qtSettingsGroups)
        settings.remove(QLatin1String(pchGroup));
    settings.sync();
}

void CQStatusPanelController::OnResetRuntimeBasedOnStatusPanelAndQuit() {
    if (!AskWithInformationBox(
            "Settings_Information_Title",
            TranslateControllerText("Settings_ResetRuntimeBasedOnStatusPanelAndQuit_Text")))
        return;
    if (!ResetRuntimeBasedOnExecutable())
        return;
    RestartSystem();
}

bool CQStatusPanelController::ResetRuntimeBasedOnExecutable() {
    const std::string sExecutable = GetExecutablePath();
    const std::string sRuntime = FindOwnRuntimeFolder(sExecutable);
    if (sRuntime.empty() || !FileExists(sRuntime))
        return false;
    LogInfo("Reset Runtime based on Executable: %s\n", sExecutable.c_str());
    LogInfo("New Runtime: %s\n", sRuntime.c_str());
    CPathRegistry registry;
    registry.Load();
    registry.SetRuntimePath(sRuntime);
    if (!registry.Save()) {
        LogInfo("[System] Failed to write the path registry %s\n",
                PathRegistry_GetFilePath().c_str());
        return false;
    }
    return true;
}

void CQStatusPanelController::ShowInExplorer(const QString& sPath) {
    // The desktop's file manager shows the folder.
    QProcess::startDetached(QStringLiteral("xdg-open"), {QDir::toNativeSeparators(sPath)});
}

void CQStatusPanelController::OnShowLogDirectoryAction() {
    std::string sLog;
    if (PathRegistry_GetPaths(nullptr, nullptr, &sLog, nullptr))
        ShowInExplorer(QString::fromStdString(sLog));
}

void CQStatusPanelController::OnSetConfigDirectoryWithDialogAction() {
    qDebug("CQStatusPanelController::OnSetConfigDirectoryWithDialogAction");
    ChooseRegistryFolder(
        "Settings_SelectConfigPath",
        [](const CPathRegistry& registry) { return registry.GetConfigPath(); },
        [](CPathRegistry& registry, const std::string& sFolder) {
            registry.SetConfigPath(sFolder);
        });
}

void CQStatusPanelController::OnSetLogDirectoryWithDialogAction() {
    qDebug("CQStatusPanelController::OnSetLogDirectoryWithDialogAction");
    ChooseRegistryFolder(
        "Settings_SelectLogPath",
        [](const CPathRegistry& registry) { return registry.GetLogPath(); },
        [](CPathRegistry& registry, const std::string& sFolder) { registry.SetLogPath(sFolder); });
}
