// The rules, names, texts and icons of the base stations that the windows and the worker share.

#include "statuspanel/basestations/basestationcontroller.h"
#include "statuspanel/basestations/basestationcontrollerworker.h"
#include "statuspanel/system/firmwaremanifestquery.h"
#include "statuspanel/window/vrstatuscontroller.h"
#include "statuspanel/window/vrstatusobject.h"

#include <QCoreApplication>

#include <array>
#include <cctype>
#include <cstdio>
#include <strings.h>

namespace {

/// The hardware id whose manifest entry says which second-generation firmware there is.
constexpr uint64_t k_ulGeneration2ManifestId = 0x900000F;
constexpr uint64_t k_ulFirstGeneration2Firmware = 3005;
constexpr uint64_t k_ulFirstIdentifyingFirmware = 3001;
constexpr uint64_t k_ulFirstSupportedGeneration2Radio = 512;

struct ControllerStatusText_t {
    EBluetoothControllerStatus eStatus;
    const char* pchToken;
    const char* pchIcon;
};
constexpr const char* k_pchFailureIcon = "icons:red_x.png";
constexpr ControllerStatusText_t k_controllerStatusTexts[] = {
    {BluetoothControllerStatus_ServiceNotFound, "BluetoothControllerStatus_ServiceNotFound",
     k_pchFailureIcon},
    {BluetoothControllerStatus_ServiceError, "BluetoothControllerStatus_ServiceError",
     k_pchFailureIcon},
    {BluetoothControllerStatus_LinkBoxNotDetected, "BluetoothControllerStatus_LinkBoxNotDetected",
     k_pchFailureIcon},
    {BluetoothControllerStatus_NoBluetoothDevice, "BluetoothControllerStatus_NoBluetoothDevice",
     k_pchFailureIcon},
    {BluetoothControllerStatus_NoBluetoothDeviceUpdateNeeded,
     "BluetoothControllerStatus_NoBluetoothDeviceUpdateNeeded", k_pchFailureIcon},
    {BluetoothControllerStatus_BluetoothDriverNotInstalled,
     "BluetoothControllerStatus_BluetoothDriverNotInstalled", k_pchFailureIcon},
    {BluetoothControllerStatus_BluetoothDriverNeedsUpdate,
     "BluetoothControllerStatus_BluetoothDriverNeedsUpdate", k_pchFailureIcon},
    {BluetoothControllerStatus_BluetoothDriverInstalling,
     "BluetoothControllerStatus_BluetoothDriverInstalling", ""},
    {BluetoothControllerStatus_Connecting, "BluetoothControllerStatus_Connecting", ""},
    {BluetoothControllerStatus_Disconnecting, "BluetoothControllerStatus_Disconnecting", ""},
    {BluetoothControllerStatus_FailedConnection, "BluetoothControllerStatus_FailedConnection",
     k_pchFailureIcon},
    {BluetoothControllerStatus_Connected, "BluetoothControllerStatus_Connected",
     "icons:green_check.png"},
};

const ControllerStatusText_t* FindControllerStatus(EBluetoothControllerStatus eStatus) {
    for (const auto& entry : k_controllerStatusTexts)
        if (entry.eStatus == eStatus)
            return &entry;
    return nullptr;
}

constexpr const char* k_apchWirelessErrorNames[] = {
    "BaseStationWireless_Success",
    "BaseStationWireless_Error",
    "BaseStationWireless_InvalidArgument",
    "BaseStationWireless_FailedToAcquireRadio",
    "BaseStationWireless_InvalidTargetAdapter",
    "BaseStationWireless_InvalidTargetAddress",
    "BaseStationWireless_InvalidPropertyQuery",
    "BaseStationWireless_DFUError_VersionRejected",
    "BaseStationWireless_DFUError_NonceRejected",
    "BaseStationWireless_DFUError_PairingLockout",
    "BaseStationWireless_DFUError_USBConnected",
    "BaseStationWireless_DFUError_BaseStuckInDFU",
    "BaseStationWireless_DFUError_BaseNeedsPowerCycle",
    "BaseStationWireless_NRF_RPC_Error",
};

/// Upper bounds of the signal icons, weakest first; anything stronger takes the last icon.
struct RssiIcon_t {
    int nMostRssi;
    const char* pchIcon;
};
constexpr RssiIcon_t k_rssiIcons[] = {
    {-90, "icons:bt_strength_1.png"},
    {-80, "icons:bt_strength_2.png"},
    {-75, "icons:bt_strength_3.png"},
};

/// The stations that the channel window marks and the tester starts with.
constexpr const char* k_apchHighlightedBaseStations[] = {
    "FSX-1A2B3C4D", "FSX-00C0FFEE", "FSX-0BADF00D", "FSX-12345678", "FSX-2468ACE0",
    "FSX-13579BDF", "FSX-DEADBEEF", "FSX-FEEDFACE", "FSX-CAFED00D", "FSX-0D15EA5E",
    "FSX-ABCDEF01", "FSX-10203040", "FSX-55AA55AA", "FSX-A5A5A5A5", "FSX-0F0F0F0F",
    "FSX-76543210", "FSX-89ABCDEF", "FSX-00000001", "FSX-7FFFFFFF", nullptr,
};
static_assert(std::size(k_apchHighlightedBaseStations) == 20);

} // namespace

void CQBaseStationController::GetKnownHardwareIds(int nGeneration, std::vector<uint64_t>* pIds) {
    if (!pIds)
        return;
    if (nGeneration == 1)
        pIds->insert(pIds->end(), {0x9010000, 0x9000004, 0x9000006, 0x9000009});
    else if (nGeneration == 2)
        pIds->insert(pIds->end(), {0x900000E, 0x900000F});
}

bool CQBaseStationController::IsGeneration2FirmwareAvailable() {
    return GetFirmwareManifestQuery().GetVersion(k_ulGeneration2ManifestId, "Firmware") >=
           k_ulFirstGeneration2Firmware;
}

bool CQBaseStationController::IsBaseStationSupported(int nGeneration,
                                                     EBaseStationComponent_t eComponent) const {
    if (nGeneration == 2 && !IsGeneration2FirmwareAvailable())
        return false;
    bool bGenerationSupported = false;
    if (m_nRadioFeatures == RadioFeature_LinkBox)
        bGenerationSupported = nGeneration == 1 || nGeneration == 2;
    else if (m_nRadioFeatures == RadioFeature_Internal || m_nRadioFeatures == RadioFeature_External)
        bGenerationSupported = nGeneration == 2;
    return bGenerationSupported &&
           (eComponent == BaseStationComponent_MCU || eComponent == BaseStationComponent_Radio);
}

bool CQBaseStationController::IsVersionSupported(int nGeneration, uint64_t nRadioVersion) {
    return (nGeneration == 1 && nRadioVersion != 0) ||
           (nGeneration == 2 && nRadioVersion >= k_ulFirstSupportedGeneration2Radio);
}

bool CQBaseStationController::SupportsWirelessIdentify(uint64_t nHardwareId,
                                                       uint64_t nFirmwareVersion) {
    switch (GetBaseStationGeneration(nHardwareId)) {
    case 1:
        return GetFirmwareManifestQuery().GetVersion(nHardwareId, "Radio") != 0;
    case 2:
        return nFirmwareVersion > k_ulFirstIdentifyingFirmware;
    default:
        return false;
    }
}

bool CQBaseStationController::HeadsetHasGeneration2Features() {
    CQVRStatusController* pStatus = CQVRStatusController::Instance();
    if (!pStatus->GetTrackedObjectStatus(vr::k_unTrackedDeviceIndex_Hmd))
        return false;
    int nError = 0;
    const bool bFeatures =
        pStatus->GetBoolProperty(vr::k_unTrackedDeviceIndex_Hmd,
                                 vr::Prop_ConfigurationIncludesFarspire20Features_Bool, &nError);
    return nError == 0 && bFeatures;
}

const char* CQBaseStationController::GetComponentName(EBaseStationComponent_t eComponent) {
    switch (eComponent) {
    case BaseStationComponent_Bootloader:
        return "Bootloader";
    case BaseStationComponent_MCU:
        return "MCU";
    case BaseStationComponent_Radio:
        return "Radio";
    default:
        return "";
    }
}

const char* CQBaseStationController::GetWirelessErrorName(EBaseStationWirelessError_t eError) {
    if (eError >= 0 && static_cast<size_t>(eError) < std::size(k_apchWirelessErrorNames))
        return k_apchWirelessErrorNames[eError];
    // Only the worker thread asks for an unknown value, and it uses the text at once.
    static char s_achUnknown[64];
    std::snprintf(s_achUnknown, sizeof(s_achUnknown), "Unknown BaseStationWirelessError (%d)",
                  static_cast<int>(eError));
    return s_achUnknown;
}

QString CQBaseStationController::GetStatusText(EBluetoothControllerStatus eStatus) const {
    const ControllerStatusText_t* pEntry = FindControllerStatus(eStatus);
    if (!pEntry)
        return {};
    QString sText = QCoreApplication::translate("CQBaseStationController", pEntry->pchToken);
    if (eStatus == BluetoothControllerStatus_ServiceError)
        sText = sText.arg(m_pWorker ? m_pWorker->GetRadioStatus() : 0);
    return sText;
}

QString CQBaseStationController::GetStatusIcon(EBluetoothControllerStatus eStatus) {
    const ControllerStatusText_t* pEntry = FindControllerStatus(eStatus);
    return pEntry ? QString::fromLatin1(pEntry->pchIcon) : QString();
}

const char* CQBaseStationController::GetRssiIcon(int nRssi) {
    for (const auto& icon : k_rssiIcons)
        if (nRssi <= icon.nMostRssi)
            return icon.pchIcon;
    return "icons:bt_strength_4.png";
}

const char* const* CQBaseStationController::GetHighlightedBaseStations() {
    return k_apchHighlightedBaseStations;
}

bool CQBaseStationController::ParseRadioAddress(const std::string& sAddress,
                                                RadioAddressBytes_t* pBytes) {
    if (sAddress.size() != 12)
        return false;
    for (char ch : sAddress)
        if (!std::isxdigit(static_cast<unsigned char>(ch)))
            return false;
    if (pBytes)
        for (size_t i = 0; i < pBytes->size(); ++i)
            (*pBytes)[pBytes->size() - 1 - i] =
                static_cast<uint8_t>(std::strtoul(sAddress.substr(i * 2, 2).c_str(), nullptr, 16));
    return true;
}

uint32_t CQBaseStationControllerWorker::GetBS1SerialNumber(const QString& strName) {
    const QByteArray name = strName.toLatin1();
    if (name.size() != 12 || strncasecmp(name.constData(), "FSX-", 4) != 0)
        return 0;
    // The hexadecimal digits at the start of the eight characters; 0 when there are none.
    uint32_t unSerial = 0;
    for (char ch : name.mid(4)) {
        if (!std::isxdigit(static_cast<unsigned char>(ch)))
            break;
        unSerial =
            unSerial << 4 | static_cast<uint32_t>(std::stoul(std::string(1, ch), nullptr, 16));
    }
    return unSerial;
}
