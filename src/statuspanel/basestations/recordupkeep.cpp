// How the records follow the tracking system and the radio's answers.

#include "statuspanel/basestations/basestationcontroller.h"

#include "statuspanel/basestations/runtimeaccess.h"
#include "statuspanel/system/firmwaremanifestquery.h"
#include "statuspanel/window/vrstatuscontroller.h"
#include "statuspanel/window/vrstatusobject.h"
#include "tandril/drivermanager.h"
#include "vrcommon/names/enumnames.h"
#include "vrcore/json.h"
#include "vrcore/timer.h"

#include <cinttypes>

namespace {

constexpr const char* k_pchTrackingDriver = "farspire";
constexpr const char* k_pchObservedPath = "/observed_basestations";
constexpr int32_t k_nTrackingReferenceClass = 4;

/// Bits that carry one field of a record: the later bit of a pair wins.
constexpr uint32_t k_unAddressBits =
    BaseStationProperty_BS1Address | BaseStationProperty_BS2Address;
constexpr uint32_t k_unRadioVersionBits =
    BaseStationProperty_BS1RadioVersion | BaseStationProperty_RadioVersion;
constexpr uint32_t k_unProductBits = BaseStationProperty_HardwareRevision |
                                     BaseStationProperty_Manufacturer | BaseStationProperty_Model |
                                     BaseStationProperty_SerialText;

CQVRTrackedObjectStatus* GetTrackingReferenceStatus(int nDeviceIndex) {
    CQVRStatusController* pStatus = CQVRStatusController::Instance();
    if (pStatus->GetDeviceClass(nDeviceIndex) != k_nTrackingReferenceClass)
        return nullptr;
    return pStatus->GetTrackedObjectStatus(nDeviceIndex);
}

QString PropertyKey(uint32_t unBit) {
    return QString::number(unBit);
}

/// The property's value of the answer, when the mask asked for it and it is there.
const Json::Value* FindAnswered(const Json::Value& properties, uint32_t nMask, uint32_t unBit) {
    if (!(nMask & unBit))
        return nullptr;
    const Json::Value& value = JsonMember(properties, PropertyKey(unBit).toStdString());
    return value.isNull() ? nullptr : &value;
}

/// The driver that names the stations it observes: the tracking system's own when it is loaded,
/// else the driver that reports the tracked base stations (the simulated one, which stands in for
/// it); 0 when neither is there.
vr::DriverHandle_t FindTrackingDriver(vr::IVRDriverManager* pDrivers) {
    if (const vr::DriverHandle_t ulDriver = pDrivers->GetDriverHandle(k_pchTrackingDriver))
        return ulDriver;
    const CQVRStatusController* pStatus = CQVRStatusController::Instance();
    for (const int nDeviceIndex : pStatus->GetBaseStationIndices()) {
        const QString strDriver =
            pStatus->GetStringProperty(nDeviceIndex, vr::Prop_ActualTrackingSystemName_String);
        if (strDriver.isEmpty())
            continue;
        if (const vr::DriverHandle_t ulDriver =
                pDrivers->GetDriverHandle(strDriver.toStdString().c_str()))
            return ulDriver;
    }
    return 0;
}

} // namespace

void CQBaseStationController::FillBaseStationRecord(BaseStationRecord_t* pRecord, int nDeviceIndex,
                                                    const std::string& sName, uint64_t nHardwareId,
                                                    int32_t nNonce) {
    pRecord->nDeviceIndex = nDeviceIndex;
    pRecord->sSerial = sName;
    pRecord->nHardwareId = nHardwareId;
    pRecord->nManifestRadioVersion = GetFirmwareManifestQuery().GetVersion(nHardwareId, "Radio");
    pRecord->nGeneration = GetBaseStationGeneration(nHardwareId);
    pRecord->nNonce = nNonce;
}

void CQBaseStationController::AddOrUpdateBaseStation(int nDeviceIndex) {
    if (!m_bInitialized || !m_bActive || m_bFirmwareUpdate)
        return;
    CQVRTrackedObjectStatus* pStatus = GetTrackingReferenceStatus(nDeviceIndex);
    if (!pStatus)
        return;
    const QString strName = pStatus->GetName();
    if (strName.isEmpty()) {
        m_log.Log("[Bluetooth Controller] Rejected Base Station (Index:%d), no serial.\n",
                  nDeviceIndex);
        return;
    }
    BaseStationRecord_t* pRecord = FindBaseStation(strName);
    int32_t nError = 0;
    const bool bComplete = pRecord && pRecord->nHardwareId != 0 && !pRecord->bForgotten;
    if (bComplete && pRecord->nDeviceIndex == nDeviceIndex)
        return;
    const int32_t nNonce = pStatus->GetInt32Property(vr::Prop_Nonce_Int32, &nError);
    if (bComplete) {
        // The same station under another device index: what is published and what a firmware
        // update asks for belong to the new one.
        pRecord->nDeviceIndex = nDeviceIndex;
        pRecord->nNonce = nError == 0 ? nNonce : 0;
        m_log.Log("[Bluetooth Controller] Updated Base Station %s (Index:%d)\n",
                  pRecord->sSerial.c_str(), nDeviceIndex);
        PublishBaseStationProperties(pRecord);
        return;
    }
    nError = 0;
    const uint64_t nHardwareId =
        pStatus->GetUint64Property(vr::Prop_HardwareRevision_Uint64, &nError);
    if (nError != 0 || nHardwareId == 0) {
        m_log.Log(
            "[Bluetooth Controller] Rejected Base Station (Index:%d), no hardware revision.\n",
            nDeviceIndex);
        return;
    }
    nError = 0;
    const int32_t nFreshNonce = pStatus->GetInt32Property(vr::Prop_Nonce_Int32, &nError);
    const std::string sName = strName.toStdString();
    if (pRecord) {
        FillBaseStationRecord(pRecord, nDeviceIndex, sName, nHardwareId,
                              nError == 0 ? nFreshNonce : 0);
        const bool bWasForgotten = pRecord->bForgotten;
        if (bWasForgotten) {
            pRecord->bPowerManaged = true;
            pRecord->bForgotten = false;
            pRecord->bDirty = true;
        }
        if (!pRecord->bPowerRequestPending && (pRecord->HasContactFailure() || bWasForgotten) &&
            pRecord->bPowerManaged)
            pRecord->ClearContactHistory();
        m_log.Log("[Bluetooth Controller] Updated Base Station %s (Index:%d)\n", sName.c_str(),
                  nDeviceIndex);
    } else {
        auto pNew = std::make_unique<BaseStationRecord_t>();
        FillBaseStationRecord(pNew.get(), nDeviceIndex, sName, nHardwareId,
                              nError == 0 ? nFreshNonce : 0);
        pNew->bDirty = true;
        pRecord = pNew.get();
        m_records.push_back(std::move(pNew));
        m_log.Log("[Bluetooth Controller] Added Base Station %s (Index:%d)\n", sName.c_str(),
                  nDeviceIndex);
    }
    PublishBaseStationProperties(pRecord);
}

void CQBaseStationController::OnNewStatusObjectCreated(int nDeviceIndex) {
    if (!m_bInitialized || !m_bActive || m_bFirmwareUpdate)
        return;
    AddOrUpdateBaseStation(nDeviceIndex);
    if (nDeviceIndex == -1)
        return;
    if (BaseStationRecord_t* pRecord = FindBaseStationByIndex(nDeviceIndex)) {
        if (pRecord->nPowerRequestCount == 0 && pRecord->bPowerManaged) {
            // Marked unmanaged so that the call below sees a change: it saves the list and, with
            // power management on, wakes the newcomer.
            pRecord->bPowerManaged = false;
            if (SetBaseStationPowerManaged(QString::fromStdString(pRecord->sSerial), true)) {
                emit SIG_BaseStationDiscovered(nDeviceIndex);
                return;
            }
        }
    }
    if (IsLinkBoxRadio())
        RefreshRadioProperties();
    emit SIG_BaseStationDiscovered(nDeviceIndex);
}

void CQBaseStationController::OnPropertyChanged(vr::TrackedDeviceIndex_t nDeviceIndex,
                                                vr::ETrackedDeviceProperty eDeviceProperty) {
    if (!m_bInitialized || !m_bActive || m_bFirmwareUpdate)
        return;
    if (eDeviceProperty != vr::Prop_Nonce_Int32 &&
        eDeviceProperty != vr::Prop_FirmwareVersion_Uint64)
        return;
    const int nIndex = static_cast<int>(nDeviceIndex);
    BaseStationRecord_t* pRecord = FindBaseStationByIndex(nIndex);
    CQVRTrackedObjectStatus* pStatus =
        CQVRStatusController::Instance()->GetTrackedObjectStatus(nIndex);
    if (!pRecord || !pStatus)
        return;

    if (eDeviceProperty == vr::Prop_Nonce_Int32) {
        int32_t nError = 0;
        const int32_t nNonce = pStatus->GetInt32Property(vr::Prop_Nonce_Int32, &nError);
        if (nError == 0 && nNonce != 0) {
            if (nNonce != pRecord->nNonce) {
                m_log.Log("[Bluetooth Controller] Base Station Nonce Update: %s, %d => %d.\n",
                          pRecord->sSerial.c_str(), pRecord->nNonce, nNonce);
                pRecord->nNonce = nNonce;
            }
        } else {
            m_log.Log(
                "[Bluetooth Controller] Rejected Base Station Nonce Update: %s, %s.\n",
                pRecord->sSerial.c_str(),
                ETrackedPropertyErrorToString(static_cast<vr::ETrackedPropertyError>(nError)));
        }
        return;
    }

    vr::IVRProperties* pProperties = GetRuntimeProperties();
    if (!pProperties)
        return;
    const vr::CPropertyAccessor accessor(pProperties);
    const auto ulContainer = accessor.TrackedDeviceToPropertyContainer(nDeviceIndex);
    vr::ETrackedPropertyError eError = vr::TrackedProp_Success;
    const std::optional<uint64_t> version =
        accessor.TryGet<uint64_t>(ulContainer, vr::Prop_FirmwareVersion_Uint64, &eError);
    if (version && *version != 0) {
        if (SupportsWirelessIdentify(pRecord->nHardwareId, *version))
            accessor.Set(ulContainer, vr::Prop_CanWirelessIdentify_Bool, true);
        return;
    }
    m_log.Log("[Bluetooth Controller] Rejected Base Station Firmware Version Update: %s, %s.\n",
              pRecord->sSerial.c_str(), ETrackedPropertyErrorToString(eError));
}

QStringList CQBaseStationController::ReadObservedBaseStations() const {
    vr::IVRPaths* pPaths = GetRuntimePaths();
    vr::IVRDriverManager* pDrivers = GetRuntimeDriverManager();
    if (!pPaths || !pDrivers)
        return {};
    // The handle of the path is asked for once; it never changes.
    static vr::PathHandle_t s_ulObservedPath = vr::k_ulInvalidPathHandle;
    const vr::CPathAccessor paths(pPaths);
    if (s_ulObservedPath == vr::k_ulInvalidPathHandle)
        s_ulObservedPath = paths.ToHandle(k_pchObservedPath);
    const vr::DriverHandle_t ulDriver = FindTrackingDriver(pDrivers);
    if (ulDriver == 0)
        return {};
    const std::string sObserved = paths.GetString(ulDriver, s_ulObservedPath);
    return QString::fromStdString(sObserved).split(u',', Qt::SkipEmptyParts);
}

void CQBaseStationController::MarkScanResults(QVector<BaseStationScan_t>* pResults) const {
    const QStringList observed = ReadObservedBaseStations();
    const auto IndexOf = [this](const QString& strName) {
        const BaseStationRecord_t* pRecord =
            const_cast<CQBaseStationController*>(this)->FindBaseStation(strName);
        return pRecord ? pRecord->nDeviceIndex : -1;
    };
    for (BaseStationScan_t& result : *pResults) {
        const QString strName = QString::fromStdString(result.strName);
        if (result.nKind == 2) {
            for (const QString& strObserved : observed) {
                if (strObserved.compare(strName, Qt::CaseInsensitive) == 0) {
                    result.bTracked = true;
                    result.nDeviceIndex = IndexOf(strObserved);
                    break;
                }
            }
        } else if (result.nKind == 1 && strName.size() >= 4) {
            // A first-generation station advertises the last four digits of its tracked name.
            const QString strAlias = strName.right(4);
            for (const QString& strObserved : observed) {
                if (strObserved.size() < 9 ||
                    strObserved.mid(8).compare(strAlias, Qt::CaseInsensitive) != 0)
                    continue;
                result.bTracked = true;
                result.strTrackedName = strObserved.toStdString();
                result.nDeviceIndex = IndexOf(strObserved);
                break;
            }
        }
    }
}

void CQBaseStationController::OnBaseStationScanDone(uintptr_t hContext, bool bSuccess,
                                                    QVector<BaseStationScan_t> scanResults) {
    QVector<BaseStationScan_t> answer;
    for (const BaseStationScan_t& result : scanResults) {
        if (result.nKind == 1 || result.nKind == 2)
            answer.push_back(result);
    }
    if (bSuccess)
        MarkScanResults(&answer);
    emit SIG_BaseStationScanDone(hContext, bSuccess, answer);
}

void CQBaseStationController::UpdateRecordFromProperties(BaseStationRecord_t* pRecord,
                                                         uint32_t nMask,
                                                         const Json::Value& properties) {
    const auto Text = [&](uint32_t unBit) {
        const Json::Value* pValue = FindAnswered(properties, nMask, unBit);
        return pValue ? JsonAsString(*pValue) : std::string();
    };
    const auto Number = [&](uint32_t unBit) {
        const Json::Value* pValue = FindAnswered(properties, nMask, unBit);
        return pValue ? uint64_t(JsonAsUint32(*pValue)) : uint64_t(0);
    };
    /// The later bit that has a value wins; its bit goes into the valid set.
    const auto Later = [&](uint32_t unFirst, uint32_t unSecond, auto read) {
        auto value = read(unSecond);
        if (value != decltype(value){})
            return std::pair(value, unSecond);
        return std::pair(read(unFirst), unFirst);
    };
    const auto Valid = [&](uint32_t unBits) { pRecord->nValidProperties |= unBits & nMask; };

    const auto [sAddress, unAddressBit] =
        Later(BaseStationProperty_BS1Address, BaseStationProperty_BS2Address, Text);
    const auto [nRadio, unRadioBit] =
        Later(BaseStationProperty_BS1RadioVersion, BaseStationProperty_RadioVersion, Number);
    if (nMask & k_unRadioVersionBits) {
        if (nRadio != 0) {
            pRecord->fLastSuccessTime = GetSecondsSinceStart();
            pRecord->nFailureCount = 0;
        } else {
            ++pRecord->nFailureCount;
            pRecord->fLastFailureTime = GetSecondsSinceStart();
        }
    }
    if (!sAddress.empty()) {
        pRecord->sAddress = sAddress;
        Valid(unAddressBit);
    }
    if (nRadio != 0) {
        pRecord->nRadioVersion = nRadio;
        Valid(unRadioBit);
    }
    const auto SetText = [&](std::string& sField, uint32_t unBit) {
        if (std::string sValue = Text(unBit); !sValue.empty()) {
            sField = std::move(sValue);
            Valid(unBit);
        }
    };
    const auto SetNumber = [&](uint64_t& nField, uint32_t unBit) {
        if (const uint64_t nValue = Number(unBit); nValue != 0) {
            nField = nValue;
            Valid(unBit);
        }
    };
    SetText(pRecord->sFirmwareVersion, BaseStationProperty_FirmwareVersion);
    SetNumber(pRecord->nBootloaderVersion, BaseStationProperty_BootloaderVersion);
    SetNumber(pRecord->nMcuVersion, BaseStationProperty_McuVersion);
    SetText(pRecord->sHardwareRevision, BaseStationProperty_HardwareRevision);
    SetText(pRecord->sManufacturer, BaseStationProperty_Manufacturer);
    SetText(pRecord->sModel, BaseStationProperty_Model);
    SetText(pRecord->sSerialText, BaseStationProperty_SerialText);
    if ((nMask & k_unProductBits) && !(Text(BaseStationProperty_HardwareRevision).empty() &&
                                       Text(BaseStationProperty_Manufacturer).empty() &&
                                       Text(BaseStationProperty_Model).empty() &&
                                       Text(BaseStationProperty_SerialText).empty())) {
        pRecord->sProduct = pRecord->sManufacturer + ", " + pRecord->sModel + ", " +
                            pRecord->sHardwareRevision + ", " + pRecord->sSerialText;
        Valid(k_unProductBits);
    }
    PublishBaseStationProperties(pRecord);
    m_log.Log("[Bluetooth Controller] %s, HardwareID:0x%08" PRIX64 " Radio:%" PRIu64 " MCU:%" PRIu64
              " Bootloader:%" PRIu64 "\n",
              pRecord->sSerial.c_str(), pRecord->nHardwareId, nRadio,
              Number(BaseStationProperty_McuVersion),
              Number(BaseStationProperty_BootloaderVersion));
}

void CQBaseStationController::OnBaseStationReadPropertiesDone(uintptr_t hContext, QString strName,
                                                              uint32_t nPropertiesMask,
                                                              bool bSuccess,
                                                              QString strJsonResults) {
    if (BaseStationRecord_t* pRecord = FindBaseStation(strName)) {
        if (nPropertiesMask & BaseStationProperty_AnswerFromRecords) {
            nPropertiesMask &= ~uint32_t(BaseStationProperty_AnswerFromRecords);
            if (bSuccess) {
                Json::Value cached(Json::objectValue);
                bSuccess = AnswerPropertiesFromCache(strName, nPropertiesMask, &cached);
                strJsonResults = QString::fromStdString(Json_ToStyledString(cached));
            }
        } else if (Json::Value properties;
                   !strJsonResults.isEmpty() &&
                   Json_ParseString(strJsonResults.toStdString(), properties) == JsonResult_Ok) {
            UpdateRecordFromProperties(pRecord, nPropertiesMask, properties);
        }
    }
    if (hContext != reinterpret_cast<uintptr_t>(this))
        emit SIG_BaseStationReadPropertiesDone(hContext, strName, nPropertiesMask, bSuccess,
                                               strJsonResults);
}
