#include "statuspanel/basestations/basestationupdatestart.h"

#include "statuspanel/basestations/basestationcontroller.h"
#include "statuspanel/basestations/basestationhost.h"
#include "statuspanel/kit/vrmessagebox.h"
#include "statuspanel/system/firmwaremanifestquery.h"
#include "tandril/internal/appcoreinternal.h"
#include "tandril/tandril_api.h"
#include "vrcore/log.h"

#include <QCoreApplication>

namespace {

/// The update that runs, until the station has answered.
bool s_bUpdateRunning = false;

/// The manifest names each firmware file by its resource path.
QString ResolveFirmwarePath(uint64_t nHardwareId) {
    const std::string sResource = GetFirmwareManifestQuery().GetString(nHardwareId, "Firmware");
    auto* pInternal = static_cast<vr::IAppCoreInternal*>(
        vr::VR_GetGenericInterface(vr::IAppCoreInternal_Version, nullptr));
    if (sResource.empty() || !pInternal)
        return {};
    return QString::fromStdString(pInternal->ResolveResourcePath(sResource, ""));
}

} // namespace

bool StartBaseStationUpdate(uint64_t nHardwareId, const QString& strAddress) {
    // The status app runs it in its firmware wizard, which pauses the system around it.
    bool bStarted = false;
    if (IBaseStationHost* pHost = GetBaseStationHost();
        pHost && pHost->StartBaseStationRecovery(nHardwareId, strAddress, &bStarted))
        return bStarted;
    if (s_bUpdateRunning) {
        LogInfo("Can not start firmware update at this time: there is already an update in "
                "progress.\n");
        CQVRMessageBox::Show(
            nullptr, QCoreApplication::translate("CQVRFirmwareWizard", "FirmwareWizard_Title"),
            QStringLiteral("icons:messagebox_warning.png"),
            QCoreApplication::translate("CQVRFirmwareWizard",
                                        "FirmwareWizard_WizardIsAlreadyBusy_Message"),
            {}, false, QCoreApplication::translate("CQVRFirmwareWizard", "MessageBox_OK"));
        return false;
    }
    const QString strPath = ResolveFirmwarePath(nHardwareId);
    if (strPath.isEmpty()) {
        LogInfo("No base station firmware for hardware id 0x%08llX\n",
                static_cast<unsigned long long>(nHardwareId));
        return false;
    }
    CQBaseStationController* pController = CQBaseStationController::Instance();
    if (!pController->BaseStationFirmwareUpdate(nHardwareId, strAddress, BaseStationComponent_MCU,
                                                strPath))
        return false;
    s_bUpdateRunning = true;
    auto* pConnection = new QMetaObject::Connection;
    *pConnection = QObject::connect(
        pController, &CQBaseStationController::SIG_BaseStationFirmwareUpdateDone, pController,
        [pController, pConnection](const QString&, EBaseStationComponent_t,
                                   EBaseStationWirelessError_t) {
            QObject::disconnect(*pConnection);
            delete pConnection;
            s_bUpdateRunning = false;
            pController->EndFirmwareUpdate(false);
        });
    return true;
}
