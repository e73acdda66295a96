// What the records give outward: answers from the cache, the devices' published properties, the
// controller's own property reads, the power requests, and the offer of power management.

#include "statuspanel/basestations/basestationcontroller.h"

#include "statuspanel/basestations/basestationhost.h"
#include "statuspanel/basestations/promotepowermanagementdialog.h"
#include "statuspanel/basestations/runtimeaccess.h"
#include "statuspanel/basestations/settingsaccess.h"
#include "statuspanel/basestations/showandactivatewindow.h"
#include "statuspanel/system/firmwaremanifestquery.h"
#include "statuspanel/window/vrstatuscontroller.h"
#include "statuspanel/window/vrstatusobject.h"
#include "vrcore/version.h"

#include <algorithm>
#include <utility>

namespace {

constexpr int32_t k_nTrackingReferenceClass = 4;
constexpr uint64_t k_nPromotedHardwareId = 0x900000F;
/// The first firmware that sleeps and wakes well enough to be offered.
constexpr uint64_t k_nPromotedFirmwareVersion = 3005;
/// A second-generation radio identifies itself from this version on.
constexpr uint64_t k_nIdentifyingRadioVersion = 512;

/// One cached property: its bit and how the record answers it.
struct CachedProperty_t {
    uint32_t unBit;
    Json::Value (*answer)(const BaseStationRecord_t&);
};

Json::Value Low32(uint64_t nValue) {
    return Json::Value(Json::UInt(nValue & 0xFFFFFFFFu));
}

/// In increasing bit order.
constexpr CachedProperty_t k_cachedProperties[] = {
    {BaseStationProperty_BS1Address, [](const auto& r) { return Json::Value(r.sAddress); }},
    {BaseStationProperty_BS1RadioVersion, [](const auto& r) { return Low32(r.nRadioVersion); }},
    {BaseStationProperty_BS2Address, [](const auto& r) { return Json::Value(r.sAddress); }},
    {BaseStationProperty_FirmwareVersion,
     [](const auto& r) { return Json::Value(r.sFirmwareVersion); }},
    {BaseStationProperty_BootloaderVersion,
     [](const auto& r) { return Low32(r.nBootloaderVersion); }},
    {BaseStationProperty_McuVersion, [](const auto& r) { return Low32(r.nMcuVersion); }},
    {BaseStationProperty_RadioVersion, [](const auto& r) { return Low32(r.nRadioVersion); }},
    {BaseStationProperty_HardwareRevision,
     [](const auto& r) { return Json::Value(r.sHardwareRevision); }},
    {BaseStationProperty_Manufacturer, [](const auto& r) { return Json::Value(r.sManufacturer); }},
    {BaseStationProperty_Model, [](const auto& r) { return Json::Value(r.sModel); }},
    {BaseStationProperty_SerialText, [](const auto& r) { return Json::Value(r.sSerialText); }},
};

constexpr uint32_t k_unProductBits = BaseStationProperty_HardwareRevision |
                                     BaseStationProperty_Manufacturer | BaseStationProperty_Model |
                                     BaseStationProperty_SerialText;

std::optional<uint64_t> ReadFirmwareVersion(const vr::CPropertyAccessor& accessor,
                                            vr::PropertyContainerHandle_t ulContainer) {
    const auto version = accessor.TryGet<uint64_t>(ulContainer, vr::Prop_FirmwareVersion_Uint64);
    if (!version || *version == 0)
        return std::nullopt;
    return version;
}

} // namespace

bool CQBaseStationController::AnswerPropertiesFromCache(const QString& strName,
                                                        uint32_t nPropertiesMask,
                                                        Json::Value* pResults) {
    const BaseStationRecord_t* pRecord = FindBaseStation(strName);
    if (!pRecord || nPropertiesMask == 0 || (nPropertiesMask & ~pRecord->nValidProperties) != 0)
        return false;
    if (!pResults)
        return true;
    for (const CachedProperty_t& property : k_cachedProperties) {
        if (nPropertiesMask & property.unBit)
            (*pResults)[std::to_string(property.unBit)] = property.answer(*pRecord);
    }
    return true;
}

bool CQBaseStationController::PublishBaseStationProperties(BaseStationRecord_t* pRecord) {
    vr::IVRProperties* pProperties = GetRuntimeProperties();
    if (!pRecord || pRecord->nDeviceIndex == -1 || !pProperties)
        return false;
    const vr::CPropertyAccessor accessor(pProperties);
    const auto ulContainer = accessor.TrackedDeviceToPropertyContainer(
        static_cast<vr::TrackedDeviceIndex_t>(pRecord->nDeviceIndex));
    if (ulContainer == vr::k_ulInvalidPropertyContainer)
        return false;

    const uint32_t nValid = pRecord->nValidProperties;
    std::optional<bool> canIdentify;
    if (nValid & (BaseStationProperty_BS1RadioVersion | BaseStationProperty_RadioVersion)) {
        accessor.Set(ulContainer, vr::Prop_RadioVersion_Uint64, pRecord->nRadioVersion);
        canIdentify =
            (pRecord->nGeneration == 1 && pRecord->nRadioVersion != 0) ||
            (pRecord->nGeneration == 2 && pRecord->nRadioVersion >= k_nIdentifyingRadioVersion);
    } else if (const auto version = ReadFirmwareVersion(accessor, ulContainer)) {
        canIdentify = SupportsWirelessIdentify(pRecord->nHardwareId, *version);
    }
    if (canIdentify.value_or(false))
        accessor.Set(ulContainer, vr::Prop_CanWirelessIdentify_Bool, true);
    if (nValid & BaseStationProperty_BootloaderVersion)
        accessor.Set(ulContainer, vr::Prop_BootloaderVersion_Uint64, pRecord->nBootloaderVersion);
    if (nValid & BaseStationProperty_FirmwareVersion)
        accessor.SetString(ulContainer, vr::Prop_CompositeFirmwareVersion_String,
                           pRecord->sFirmwareVersion);
    if (nValid & k_unProductBits)
        accessor.SetString(ulContainer, vr::Prop_HardwareRevision_String, pRecord->sProduct);

    if (pRecord->nGeneration == 1 && (nValid & BaseStationProperty_BS1RadioVersion) &&
        IsLinkBoxRadio()) {
        const CFirmwareManifestQuery& manifest = GetFirmwareManifestQuery();
        const uint64_t nManifestRadio = manifest.GetVersion(pRecord->nHardwareId, "Radio");
        CQVRTrackedObjectStatus* pStatus =
            CQVRStatusController::Instance()->GetTrackedObjectStatus(pRecord->nDeviceIndex);
        if (!manifest.GetString(pRecord->nHardwareId, "Radio").empty() &&
            pRecord->nRadioVersion > 0 && pRecord->nRadioVersion < nManifestRadio && pStatus &&
            pStatus->GetDeviceClass() == k_nTrackingReferenceClass)
            pStatus->MarkFirmwareUpdateNeeded();
    }
    return true;
}

void CQBaseStationController::RefreshRadioProperties() {
    if (!m_bInitialized || !m_bActive || m_bFirmwareUpdate || m_bPowerRequestInFlight ||
        m_eStatus != BluetoothControllerStatus_Connected)
        return;
    for (const auto& pRecord : m_records) {
        const bool bWanted = pRecord->nHardwareId != 0 ? pRecord->nManifestRadioVersion != 0
                                                       : pRecord->nPowerRequestCount != 0;
        if (pRecord->nPropertyQueryPending != 0 || pRecord->HasContactFailure() || !bWanted)
            continue;
        pRecord->nPropertyQueryPending = 1;
        m_log.Log("[Bluetooth Controller] Radio Property Query: %s\n", pRecord->sSerial.c_str());
        const uint32_t nMask = pRecord->nGeneration == 1   ? k_unBS1RecordProperties
                               : pRecord->nGeneration == 2 ? k_unBS2RecordProperties
                                                           : 0;
        const QString strSerial = QString::fromStdString(pRecord->sSerial);
        if (nMask == 0 || !PassesRequestGate("BaseStation_ReadProperties", strSerial))
            continue;
        emit SIG_BaseStationReadProperties(reinterpret_cast<uintptr_t>(this), strSerial, nMask,
                                           false);
    }
}

bool CQBaseStationController::RequestPowerState(bool bWake, bool bIncludeFailing,
                                                QStringList* pSent) {
    EPowerState_t eState = PowerState_On;
    if (!bWake) {
        if (m_nPowerManagementMode == 0) {
            if (pSent)
                pSent->clear();
            return false;
        }
        eState = m_nPowerManagementMode == 1 ? PowerState_Off : PowerState_Standby;
    } else {
        m_bInactivityStandby = false;
    }

    // Healthy stations first: a station that did not answer should not hold up the others.
    QStringList healthy, failing;
    for (const auto& pRecord : m_records) {
        if (pRecord->bForgotten || !pRecord->bPowerManaged || pRecord->nGeneration == 0)
            continue;
        const bool bFailing = pRecord->HasContactFailure();
        if (bFailing && !bIncludeFailing)
            continue;
        pRecord->bPowerRequestPending = true;
        ++pRecord->nPowerRequestCount;
        (bFailing ? failing : healthy)
            << QStringLiteral("%1:%2").arg(QString::fromStdString(pRecord->sSerial)).arg(eState);
    }
    const QStringList requests = healthy + failing;
    if (!requests.isEmpty()) {
        m_bPowerRequestInFlight = true;
        if (bWake && std::exchange(m_bStartupWakePending, false))
            emit SIG_BaseStationPowerManagementStatusUpdate(
                PowerManagementStatusUpdate_StartupWake);
        emit SIG_BaseStationPowerManagement(requests);
    }
    if (pSent)
        *pSent = requests;
    return !requests.isEmpty();
}

bool CQBaseStationController::ShowPromotePowerManagementDialog() {
    if (IsHostRestarting() || m_pPromoteDialog || !m_bActive || m_nPowerManagementMode != 0)
        return false;
    if (GetFirmwareManifestQuery().GetVersion(k_nPromotedHardwareId, "Firmware") <
        k_nPromotedFirmwareVersion)
        return false;
    if (IsLinkBoxRadio() || !(IsAlternateAppId() || HasRuntimeVersionFile()))
        return false;
    if (!HasSettings() ||
        ReadInt32Setting("lumetra", "ShowBaseStationPowerManagementTip").value_or(1) == 0)
        return false;
    vr::IVRProperties* pProperties = GetRuntimeProperties();
    if (!pProperties || m_records.empty())
        return false;

    const vr::CPropertyAccessor accessor(pProperties);
    int nTracked = 0, nFirstGeneration = 0, nSecondGeneration = 0;
    bool bTrackedSecondGeneration = false, bPromotedFirmware = false;
    for (const auto& pRecord : m_records) {
        const bool bTracked = pRecord->nDeviceIndex != -1;
        nTracked += bTracked;
        nFirstGeneration += pRecord->nGeneration == 1;
        nSecondGeneration += pRecord->nGeneration == 2;
        if (!bTracked || pRecord->nGeneration != 2)
            continue;
        bTrackedSecondGeneration = true;
        const auto version = accessor.TryGet<uint64_t>(
            accessor.TrackedDeviceToPropertyContainer(
                static_cast<vr::TrackedDeviceIndex_t>(pRecord->nDeviceIndex)),
            vr::Prop_FirmwareVersion_Uint64);
        bPromotedFirmware |= version && *version >= k_nPromotedFirmwareVersion;
    }
    if (nTracked < 1 || nTracked > 2 || nFirstGeneration > 2 || nSecondGeneration > 2 ||
        !bTrackedSecondGeneration || !bPromotedFirmware)
        return false;

    auto* pDialog = new CQBaseStationPromotePM(GetBaseStationDialogParent());
    m_pPromoteDialog = pDialog;
    connect(pDialog, &CQBaseStationPromotePM::SIG_Closed, this,
            &CQBaseStationController::OnPromotePowerManagementDialogClosed);
    ShowAndActivateWindow(pDialog);
    return true;
}
