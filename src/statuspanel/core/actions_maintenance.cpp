// Repairs that need the administrator's rights or reach devices: the runtime's USB devices, USB
// power management, app-container access, the default OpenXR runtime, a controller's trackpad
// and the base-station radio's Bluetooth driver.

#include "statuspanel/core/actionprompts.h"
#include "statuspanel/core/maintenancetool.h"
#include "statuspanel/core/statuspanelcontroller.h"

#include "statuspanel/window/dismissablewarnings.h"
#include "statuspanel/window/vrstatuscontroller.h"
#include "tandril/tandril_api.h"
#include "vrcommon/openxr/openxrregistration.h"
#include "vrcore/json.h"
#include "vrcore/log.h"

#include <QProcess>

#include <cstdlib>

namespace {

// The negative results must stay distinct from each other and from real device counts, which start
// at 0, because RemoveDevicesText tells them apart by number alone.
constexpr int k_nFailedToStart = -2;
constexpr int k_nCouldNotList = -1;
constexpr uint32_t k_unPropertyBufferSize = 1024;

void TellSettingsInformation(const char* pchText) {
    TellWithInformationBox("Settings_Information_Title", TranslateControllerText(pchText));
}

// Picks the text token for a result: -2, -1 and 0 have their own, and other numbers, such as 3
// devices remaining, count as a partial success.
const char* RemoveDevicesText(int nResult) {
    switch (nResult) {
    case k_nFailedToStart:
        return "Settings_RemoveAllRelevantUSBDevices_FailToStart";
    case k_nCouldNotList:
        return "Settings_RemoveAllRelevantUSBDevices_Crash";
    case 0:
        return "Settings_RemoveAllRelevantUSBDevices_Success";
    default:
        return "Settings_RemoveAllRelevantUSBDevices_PartialSuccess";
    }
}

} // namespace

// Nothing is removed until the user agrees. Two numbers then decide the message: the result of the
// run and, only if that is 0, the device count in the tool's output, which replaces it.
void CQStatusPanelController::OnRemoveAllRelevantUSBDevices() {
    if (!AskWithInformationBox(
            "Settings_Information_Title",
            TranslateControllerText("Settings_RemoveAllRelevantUSBDevices_Text")))
        return;
    const MaintenanceToolRun_t run = RunMaintenanceTool("remove", true);
    int nResult = run.nResult;
    if (nResult == 0) {
        // The tool's log starts with the number of devices that remain, -1 when it could not
        // list them.
        nResult = std::atoi(run.sOutput.c_str());
        LogInfo("[System] Removed all relevant USB devices with %d remaining devices\n", nResult);
    }
    TellSettingsInformation(RemoveDevicesText(nResult));
}

// Runs at once, without asking first. Every result other than 0 is told with the one failure text.
void CQStatusPanelController::OnDisableEnhancedPowerManagement() {
    const MaintenanceToolRun_t run = RunMaintenanceTool("disableenhancedpowermanagement", false);
    TellSettingsInformation(run.nResult == 0
                                ? "Settings_DisableEnhancedPowerManagement_Success"
                                : "Settings_DisableEnhancedPowerManagement_FailToStart");
}

void CQStatusPanelController::OnSetAppContainerPermissions() {
    qDebug("CQStatusPanelController::OnSetAppContainerPermissions");
    // A negative result counts as failure here. The warning then stays up, as the permissions it
    // asks for have not been set.
    if (RunMaintenanceTool("enableappcontainers", false).nResult < 0) {
        LogWithLevel(LogLevel_Error, "Failed to set app container permissions on Lumetra\n");
        return;
    }
    CQVRStatusController::Instance()->RemoveDismissableWarning(
        DismissableWarning_EnableAppContainers);
}

void CQStatusPanelController::OnSetAsDefaultXrRuntime() {
    qDebug("CQStatusPanelController::OnSetAsDefaultXrRuntime");
    // The OpenXR loader reads the user's own choice, which needs no administrator's rights.
    if (!SetActiveOpenXRRuntime()) {
        LogWithLevel(LogLevel_Error, "Failed to set Lumetra as the default OpenXR Runtime\n");
    } else {
        CQVRStatusController* pStatus = CQVRStatusController::Instance();
        // Takes down the prompt and also clears the record of an earlier dismissal, so that an old
        // dismissal does not hold it back if it is needed again.
        pStatus->RemoveDismissableWarning(DismissableWarning_OpenXRDefaultRuntimePrompt);
        pStatus->ResetDismissedWarning(DismissableWarning_OpenXRDefaultRuntimePrompt);
    }
    // Sent after a failure as well, so that the settings tab is told to refresh whichever way the
    // attempt ended.
    Json::Value refresh(Json::objectValue);
    refresh["type"] = "refresh_openxr_tab";
    m_mailbox.SendJsonMessage("settingstab_openxr", refresh);
}

// Starts the tracking console for one controller and does not wait for it. An index that is not a
// controller's, or a serial number that cannot be read, ends this before a process is started.
void CQStatusPanelController::CalibrateControllerTrackpad(unsigned unDeviceIndex) {
    vr::IVRSystem* pSystem = vr::VRSystem();
    if (!pSystem ||
        pSystem->GetTrackedDeviceClass(unDeviceIndex) != vr::TrackedDeviceClass_Controller)
        return;
    vr::ETrackedPropertyError eError = vr::TrackedProp_Success;
    const bool bWireless = pSystem->GetBoolTrackedDeviceProperty(
        unDeviceIndex, vr::Prop_DeviceIsWireless_Bool, &eError);
    // A wireless controller is addressed by the serial number of the dongle it is connected
    // through. One on a cable, or one whose wireless property cannot be read, is addressed by its
    // own.
    const vr::ETrackedDeviceProperty eSerial = eError == vr::TrackedProp_Success && bWireless
                                                   ? vr::Prop_ConnectedWirelessDongle_String
                                                   : vr::Prop_SerialNumber_String;
    char rchSerial[k_unPropertyBufferSize] = {};
    pSystem->GetStringTrackedDeviceProperty(unDeviceIndex, eSerial, rchSerial, sizeof(rchSerial),
                                            &eError);
    if (eError != vr::TrackedProp_Success)
        return;
    // QProcess takes the arguments as a list, so each arrives whole and needs no quoting. The
    // joined line in the log is only for reading.
    const QStringList arguments = {QStringLiteral("/serial"), QString::fromUtf8(rchSerial),
                                   QStringLiteral("trackpadcalibrate")};
    LogInfo("Calibrating controller trackpad (index %u) with command: %s %s\n", unDeviceIndex,
            m_sTrackingConsolePath.toUtf8().constData(),
            arguments.join(QLatin1Char(' ')).toUtf8().constData());
    // The process outlives this function, so it is created on the heap and deletes itself when it
    // finishes. As its parent, the controller deletes it at the latest in its own destruction.
    auto* pConsole = new QProcess(this);
    connect(pConsole, &QProcess::finished, pConsole, &QObject::deleteLater);
    // A process that fails to start emits errorOccurred but not finished, so only this slot frees
    // it in that case. An error while it still runs leaves it alone. If both slots call
    // deleteLater, the object is still deleted just once.
    connect(pConsole, &QProcess::errorOccurred, pConsole, [pConsole](QProcess::ProcessError) {
        if (pConsole->state() == QProcess::NotRunning)
            pConsole->deleteLater();
    });
    pConsole->start(m_sTrackingConsolePath, arguments, QIODevice::ReadWrite);
}

// Installs nothing itself; it only puts up the warning that fits, for an update or for a first
// installation.
void CQStatusPanelController::OnBluetoothDriverNeedsInstallation(bool bIsUpdate) {
    LogInfo("[System] OnBluetoothDriverNeedsInstallation( %d )\n", bIsUpdate ? 1 : 0);
    CQVRStatusController::Instance()->AddDismissableWarning(
        bIsUpdate ? DismissableWarning_BluetoothDriverNeedsUpdate
                  : DismissableWarning_BluetoothDriverNeedsInstallation,
        {});
}
