#include "statuspanel/basestations/basestationcontrollerworker.h"

#include "os/usb.h"
#include "outside/beamradio.h"
#include "outside/outsidelibrary.h"
#include "statuspanel/basestations/basestationcontroller.h"
#include "statuspanel/basestations/basestationhost.h"
#include "statuspanel/hid/hiddevice.h"
#include "tandril/tandril_api.h"
#include "vrcore/timer.h"

#include <json/value.h>
#include <json/writer.h>

#include <QThread>

#include <array>
#include <cstring>
#include <strings.h>

namespace {

/// A scan that looks for names to resolve gives up after this long.
constexpr int k_nResolveScanSeconds = 7;
constexpr int k_nLinkBoxReady = LinkStatus_Running;
/// First-generation stations advertise under this prefix and the end of their name.
constexpr const char* k_pchFirstGenerationAdvertPrefix = "FS1-BS";
constexpr size_t k_unRadioModeAnswerBytes = 32;
constexpr const char* k_pchLinkBoxLibrary = "pylonradio.so";
constexpr const char* k_pchLinkBoxExport = "PylonRadio_GetBaseStationWirelessInterface";

/// The headset radio's HID interface: product, interface and its feature report.
constexpr int k_nRadioProductId = 0x2102;
/// The HID layer's selector of the radio's interface.
constexpr int k_nRadioInterfaceSelector = 1;
constexpr uint8_t k_unRadioReportId = 0xFF;
constexpr size_t k_unRadioReportBytes = 63;
constexpr uint8_t k_unSetRadioModeCommand = 0xB5;
constexpr uint8_t k_unReadRadioModeCommand = 0xB6;
constexpr int k_nRadioModeBle = 1;
constexpr int k_nModePolls = 3;
constexpr unsigned long k_ulModePollIntervalMs = 10;
/// Tries of one report, which together last about 100 ms.
constexpr int k_nReportTries = 10;
constexpr size_t k_unHidTextBytes = 1024;

/// Its serial ends in "-" and one character before a final "B".
bool IsHeadsetRadioSerial(std::string_view svSerial) {
    return svSerial.size() >= 4 && svSerial[svSerial.size() - 4] == '-' && svSerial.back() == 'B';
}

CVRLog& BaseStationLog() {
    return CQBaseStationController::Instance()->GetLog();
}

const char* SuccessText(bool bSuccess) {
    return bSuccess ? "Success" : "Failed";
}

/// A library's one radio object. The library stays loaded: its object lives until the process
/// ends.
template <typename Function, typename... Arguments>
IBaseStationWireless* BindRadio(const std::string& sLibrary, const char* pchExport,
                                Arguments... arguments) {
    auto library = LoadOutsideLibrary(sLibrary);
    Function* pfnGet = nullptr;
    if (!library || !library->Bind(pchExport, pfnGet))
        return nullptr;
    library->Leak();
    return pfnGet(arguments...);
}

/// The first part of "name:..." when it is a second-generation style name, else nothing.
std::optional<std::string> CandidateName(const QString& strEntry) {
    const std::string sName = strEntry.split(':').first().toStdString();
    if (sName.size() != 12 || sName.compare(0, 4, "FSX-") != 0)
        return std::nullopt;
    return sName;
}

bool StartsWith(const std::string& sText, const char* pchPrefix) {
    return sText.compare(0, std::strlen(pchPrefix), pchPrefix) == 0;
}

} // namespace

CQBaseStationControllerWorker::CQBaseStationControllerWorker(uint32_t nRadioFeatures,
                                                             bool bDetailLogging)
    : m_nRadioFeatures(nRadioFeatures), m_bDetailLogging(bDetailLogging) {}

CQBaseStationControllerWorker::~CQBaseStationControllerWorker() {
    ReleaseRadioHidDevice();
}

bool CQBaseStationControllerWorker::IsRadioReady() const {
    if (!m_pRadio.load() || m_bUpdateInProgress)
        return false;
    switch (m_nRadioFeatures) {
    case RadioFeature_LinkBox:
        return m_nRadioStatus == k_nLinkBoxReady;
    case RadioFeature_Internal:
    case RadioFeature_External:
        return m_nRadioStatus == beamradio::k_nStatusReady;
    default:
        return false;
    }
}

const char* CQBaseStationControllerWorker::GetLogPrefix() const {
    switch (m_nRadioFeatures) {
    case RadioFeature_LinkBox:
        return "[DezeDozu] ";
    case RadioFeature_Internal:
        return "[BLE (HMD)] ";
    case RadioFeature_External:
        return "[BLE (Ext)] ";
    default:
        return "";
    }
}

void CQBaseStationControllerWorker::UpdateAddressCache(
    const std::vector<BaseStationScanRecord>& results) {
    for (const BaseStationScanRecord& result : results) {
        if (result.sAddress.empty())
            continue;
        std::string sKey;
        if (result.nKind == 2) {
            if (result.sName.size() != 12 || !StartsWith(result.sName, "FSX-"))
                continue;
            sKey = result.sName;
        } else if (result.nKind == 1) {
            sKey = StartsWith(result.sMatchedCandidate, "FSX-") ? result.sMatchedCandidate
                                                                : result.sName;
        } else {
            continue;
        }
        if (!sKey.empty())
            m_addressCache.try_emplace(sKey, ResolvedAddress_t{result.nKind, result.sAddress});
    }
}

std::vector<CQBaseStationControllerWorker::ResolvedAddress_t>
CQBaseStationControllerWorker::ResolveBaseStationAddresses(const QStringList& names) {
    std::vector<ResolvedAddress_t> resolved(names.size());
    if (names.isEmpty())
        return resolved;
    std::vector<std::string> toScan;
    for (const QString& strName : names) {
        const auto candidate = CandidateName(strName);
        if (!candidate || m_addressCache.count(*candidate))
            continue;
        // A first-generation station is heard under the last four digits of its name.
        const auto alias =
            std::find_if(m_addressCache.begin(), m_addressCache.end(), [&](const auto& entry) {
                const std::string& sKey = entry.first;
                return StartsWith(sKey, k_pchFirstGenerationAdvertPrefix) && sKey.size() >= 4 &&
                       strcasecmp(sKey.c_str() + sKey.size() - 4, candidate->c_str() + 8) == 0;
            });
        if (alias != m_addressCache.end())
            m_addressCache.emplace(*candidate, alias->second);
        else if (std::find(toScan.begin(), toScan.end(), *candidate) == toScan.end())
            toScan.push_back(*candidate);
    }
    if (!toScan.empty()) {
        std::vector<BaseStationScanRecord> results;
        m_pRadio.load()->BS_Scan("", toScan, 0, k_nResolveScanSeconds, &results);
        UpdateAddressCache(results);
    }
    for (int i = 0; i < names.size(); ++i) {
        const auto candidate = CandidateName(names[i]);
        if (!candidate)
            continue;
        if (const auto it = m_addressCache.find(*candidate); it != m_addressCache.end())
            resolved[i] = it->second;
    }
    return resolved;
}

void CQBaseStationControllerWorker::OnWorker_BluetoothInit() {
    m_addressCache.clear();
    std::string sOptions;
    switch (m_nRadioFeatures) {
    case RadioFeature_LinkBox:
        m_pRadio =
            BindRadio<IBaseStationWireless*(int)>(k_pchLinkBoxLibrary, k_pchLinkBoxExport, 0);
        break;
    case RadioFeature_Internal:
    case RadioFeature_External:
        sOptions = m_nRadioFeatures == RadioFeature_Internal ? beamradio::k_pchInternalRadio
                                                             : beamradio::k_pchExternalRadio;
        m_pRadio = BindRadio<IBaseStationWireless*()>(
            std::string(beamradio::k_pchLibraryName) + ".so", beamradio::k_pchExportName);
        break;
    default:
        break;
    }
    if (IBaseStationWireless* pRadio = m_pRadio.load()) {
        pRadio->SetListener(this);
        m_nRadioStatus = pRadio->Init(sOptions);
    }
    emit SIG_BluetoothInitDone();
}

void CQBaseStationControllerWorker::OnWorker_BluetoothShutdown() {
    BaseStationLog().Log("[Bluetooth Controller] Bluetooth service shutdown.\n");
    if (IBaseStationWireless* pRadio = m_pRadio.load())
        pRadio->Shutdown();
    ReleaseRadioHidDevice();
    m_nRadioStatus = 0;
    emit SIG_BluetoothShutdownDone();
}

void CQBaseStationControllerWorker::OnWorker_BluetoothDriverInstall() {
    BaseStationLog().Log("[Bluetooth Controller] Bluetooth driver install.\n");
    const int32_t nStatus = m_nRadioStatus;
    IBaseStationWireless* pRadio = m_pRadio.load();
    if (!pRadio ||
        (nStatus != LinkStatus_DriverNotInstalled && nStatus != LinkStatus_DriverOutdated))
        return;
    emit SIG_BluetoothDriverInstallStarted();
    const bool bSuccess = pRadio->InstallDriver().eError == BaseStationWireless_Success;
    emit SIG_BluetoothDriverInstallDone(bSuccess);
}

void CQBaseStationControllerWorker::OnWorker_BaseStationScan(uintptr_t hContext, QString strFilter,
                                                             QStringList scanFulfillment,
                                                             int nTimeoutInSeconds) {
    const QByteArray filter = strFilter.toLatin1();
    if (!IsRadioReady()) {
        BaseStationLog().Log("[Bluetooth Controller] %s \"%s\" rejected.\n",
                             "OnWorker_BaseStationScan", filter.constData());
        emit SIG_BaseStationScanDone(hContext, false, {});
        return;
    }
    std::vector<std::string> candidates;
    for (const QString& strName : scanFulfillment)
        candidates.push_back(strName.toLatin1().toStdString());
    std::vector<BaseStationScanRecord> results;
    const double fStart = GetSecondsSinceStart();
    const bool bSuccess =
        m_pRadio.load()
            ->BS_Scan(filter.toStdString(), candidates, 0, nTimeoutInSeconds, &results)
            .eError == BaseStationWireless_Success;
    BaseStationLog().Log("[Bluetooth Controller] %s \"%s\" (%s) (%.2f seconds)\n",
                         "OnWorker_BaseStationScan", filter.constData(), SuccessText(bSuccess),
                         GetSecondsSinceStart() - fStart);
    UpdateAddressCache(results);
    QVector<BaseStationScan_t> scanResults;
    for (const BaseStationScanRecord& result : results) {
        if (result.nKind != 1 && result.nKind != 2)
            continue;
        if (!scanFulfillment.isEmpty() && result.sMatchedCandidate.empty())
            continue;
        BaseStationScan_t& scan = scanResults.emplace_back();
        scan.nKind = result.nKind;
        scan.strName = result.sName;
        scan.strAddress = result.sAddress;
        scan.strManufacturer = result.sManufacturer;
        scan.strSerial = result.sMatchedCandidate;
        scan.nRssi = result.nRssi;
        scan.nHits = result.nSightings;
    }
    emit SIG_BaseStationScanDone(hContext, bSuccess, scanResults);
}

void CQBaseStationControllerWorker::OnWorker_BaseStationIdentify(uintptr_t hContext,
                                                                 QString strSerial) {
    const QByteArray name = strSerial.toLatin1();
    if (!IsRadioReady()) {
        BaseStationLog().Log("[Bluetooth Controller] %s %s rejected.\n",
                             "OnWorker_BaseStationIdentify", name.constData());
        emit SIG_BaseStationIdentifyDone(hContext, strSerial, false);
        return;
    }
    const ResolvedAddress_t address = ResolveBaseStationAddresses({strSerial}).front();
    bool bSuccess = false;
    if (!address.sAddress.empty()) {
        IBaseStationWireless* pRadio = m_pRadio.load();
        const double fStart = GetSecondsSinceStart();
        if (address.nGeneration == 1)
            bSuccess =
                pRadio->BS1_Identify(address.sAddress, GetBS1SerialNumber(strSerial)).eError ==
                BaseStationWireless_Success;
        else if (address.nGeneration == 2)
            bSuccess = pRadio->BS2_Identify(address.sAddress).eError == BaseStationWireless_Success;
        BaseStationLog().Log("[Bluetooth Controller] %s %s (%s) (%.2f seconds)\n",
                             "OnWorker_BaseStationIdentify", name.constData(),
                             SuccessText(bSuccess), GetSecondsSinceStart() - fStart);
    }
    emit SIG_BaseStationIdentifyDone(hContext, strSerial, bSuccess);
}

void CQBaseStationControllerWorker::OnWorker_BS2_SetPowerState(uintptr_t hContext, QString strName,
                                                               EPowerState_t ePowerState) {
    const bool bSuccess =
        CallOnResolvedStation("OnWorker_BS2_SetPowerState", strName, [&](const auto& address) {
            return m_pRadio.load()->BS2_SetPowerState(address.sAddress, ePowerState);
        });
    emit SIG_BS2_SetPowerStateDone(hContext, strName, ePowerState, bSuccess);
}

void CQBaseStationControllerWorker::OnWorker_BS2_SetSyncOnBeamChannel(uintptr_t hContext,
                                                                      QString strName,
                                                                      int nSOBChannel) {
    const bool bSuccess = CallOnResolvedStation(
        "OnWorker_BS2_SetSyncOnBeamChannel", strName, [&](const auto& address) {
            return m_pRadio.load()->BS2_SetSyncOnBeamChannel(address.sAddress, nSOBChannel);
        });
    emit SIG_BS2_SetSyncOnBeamChannelDone(hContext, strName, nSOBChannel, bSuccess);
}

template <typename Call>
bool CQBaseStationControllerWorker::CallOnResolvedStation(const char* pchSlot,
                                                          const QString& strName, Call&& call) {
    if (!IsRadioReady()) {
        BaseStationLog().Log("[Bluetooth Controller] %s rejected.\n", pchSlot);
        return false;
    }
    const ResolvedAddress_t address = ResolveBaseStationAddresses({strName}).front();
    if (address.sAddress.empty())
        return false;
    const double fStart = GetSecondsSinceStart();
    const bool bSuccess = call(address).eError == BaseStationWireless_Success;
    BaseStationLog().Log("[Bluetooth Controller] %s (%s) (%.2f seconds)\n", pchSlot,
                         SuccessText(bSuccess), GetSecondsSinceStart() - fStart);
    return bSuccess;
}

void CQBaseStationControllerWorker::OnWorker_BaseStationReadProperties(uintptr_t hContext,
                                                                       QString strName,
                                                                       uint32_t nPropertiesMask,
                                                                       bool bRefreshConnection) {
    if (!IsRadioReady()) {
        BaseStationLog().Log("[Bluetooth Controller] %s rejected.\n",
                             "OnWorker_BaseStationReadProperties");
        emit SIG_BaseStationReadPropertiesDone(hContext, strName, nPropertiesMask, false, {});
        return;
    }
    // The controller answers this one from its records.
    if (nPropertiesMask & BaseStationProperty_AnswerFromRecords) {
        emit SIG_BaseStationReadPropertiesDone(hContext, strName, nPropertiesMask, true, {});
        return;
    }
    const ResolvedAddress_t address = ResolveBaseStationAddresses({strName}).front();
    bool bSuccess = false;
    QString strJson;
    if (!address.sAddress.empty()) {
        const uint32_t unSerial = address.nGeneration == 1 ? GetBS1SerialNumber(strName) : 0;
        Json::Value properties;
        const double fStart = GetSecondsSinceStart();
        bSuccess = m_pRadio.load()
                       ->BS_ReadProperties(address.nGeneration, address.sAddress, unSerial,
                                           nPropertiesMask, bRefreshConnection, &properties)
                       .eError == BaseStationWireless_Success;
        BaseStationLog().Log("[Bluetooth Controller] %s (%s) (%.2f seconds)\n",
                             "OnWorker_BaseStationReadProperties", SuccessText(bSuccess),
                             GetSecondsSinceStart() - fStart);
        strJson = QString::fromLatin1(Json::StyledWriter().write(properties));
    }
    emit SIG_BaseStationReadPropertiesDone(hContext, strName, nPropertiesMask, bSuccess, strJson);
}

void CQBaseStationControllerWorker::OnWorker_BaseStationPowerManagement(QStringList addressList) {
    if (!IsRadioReady()) {
        BaseStationLog().Log("[Bluetooth Controller] %s rejected.\n",
                             "OnWorker_BaseStationPowerManagement");
        emit SIG_BaseStationPowerManagementDone({});
        return;
    }
    const std::vector<ResolvedAddress_t> resolved = ResolveBaseStationAddresses(addressList);
    QStringList resultList;
    for (int i = 0; i < addressList.size(); ++i) {
        const QStringList parts = addressList[i].split(':');
        const ResolvedAddress_t& address = resolved[i];
        const bool bFound = address.sAddress.size() == 12;
        bool bModeRead = false;
        const int nMode = parts.size() == 2 ? parts[1].toInt(&bModeRead, 10) : 0;
        bool bSuccess = false;
        if (bModeRead && CandidateName(parts[0]) && bFound) {
            IBaseStationWireless* pRadio = m_pRadio.load();
            const auto eMode = static_cast<EPowerState_t>(nMode);
            if (address.nGeneration == 1)
                bSuccess =
                    pRadio
                        ->BS1_PowerManagement(address.sAddress, GetBS1SerialNumber(parts[0]), eMode)
                        .eError == BaseStationWireless_Success;
            else if (address.nGeneration == 2)
                bSuccess = pRadio->BS2_SetPowerState(address.sAddress, eMode).eError ==
                           BaseStationWireless_Success;
        }
        resultList.append(QStringLiteral("%1:%2:%3:%4")
                              .arg(parts.value(0), parts.value(1))
                              .arg(bFound ? 1 : 0)
                              .arg(bSuccess ? 1 : 0));
    }
    emit SIG_BaseStationPowerManagementDone(resultList);
}

void CQBaseStationControllerWorker::Log(int nLevel, const char* pchText) {
    if (nLevel == 1 && !m_bDetailLogging)
        return;
    BaseStationLog().Log("%s%s", GetLogPrefix(), pchText ? pchText : "");
}

void CQBaseStationControllerWorker::OnFirmwareUpdateProgress(EDFUProgress_t eProgress, int nValue,
                                                             int nPercentComplete) {
    if (!m_bUpdateInProgress)
        return;
    m_eLastProgress = eProgress;
    m_nLastProgressValue = nValue;
    m_nLastProgressPercent = nPercentComplete;
    emit SIG_BaseStationFirmwareUpdateProgress(eProgress, nPercentComplete);
}

bool CQBaseStationControllerWorker::EnableBLERadioMode(const char* pchContext) {
    if (m_nRadioFeatures != RadioFeature_Internal)
        return true;
    const char* pchTag = pchContext ? pchContext : "";
    if (vr::IVRDebug* pDebug = vr::VRDebug()) {
        char achAnswer[k_unRadioModeAnswerBytes] = {};
        pDebug->DriverDebugRequest(vr::k_unTrackedDeviceIndex_Hmd, "set_radio_mode_ble", achAnswer,
                                   sizeof(achAnswer));
        achAnswer[sizeof(achAnswer) - 1] = 0;
        const bool bSuccess = strcasecmp(achAnswer, "1") == 0;
        BaseStationLog().Log("[Bluetooth Controller] [%s] set_radio_mode_ble, response: %s (%s)\n",
                             pchTag, achAnswer, SuccessText(bSuccess));
        return bSuccess;
    }
    // Without the runtime, the radio is switched over its own HID interface, which the headset
    // leaves alone only while the system is paused.
    if (!IsHostPaused() || !OpenRadioHidDevice())
        return false;
    if (SetRadioMode(pchTag, k_nRadioModeBle) && PollForBleMode())
        return true;
    // A radio that did not take the mode, or says it is in the other one, is set back to it.
    SetRadioMode(pchTag, 0);
    return false;
}

bool CQBaseStationControllerWorker::PollForBleMode() {
    std::array<uint8_t, k_unRadioReportBytes> query{};
    query[0] = k_unReadRadioModeCommand;
    for (int nPoll = 0; nPoll < k_nModePolls; ++nPoll) {
        if (nPoll > 0)
            QThread::msleep(k_ulModePollIntervalMs);
        if (m_pRadioHidDevice->SendFeatureReport(k_unRadioReportId, query.data(), query.size(),
                                                 k_nReportTries) < 0)
            continue;
        std::array<uint8_t, 3> reply{};
        const int nRead = m_pRadioHidDevice->GetFeatureReport(k_unRadioReportId, reply.data(),
                                                              reply.size(), k_nReportTries);
        const bool bValid = nRead >= 3 && reply[0] == k_unReadRadioModeCommand && reply[1] == 0x01;
        if (bValid && reply[2] == k_nRadioModeBle)
            return true;
    }
    return false;
}

void CQBaseStationControllerWorker::DisableBLERadioMode(const char* pchContext) {
    if (m_nRadioFeatures != RadioFeature_Internal)
        return;
    const char* pchTag = pchContext ? pchContext : "";
    if (vr::IVRDebug* pDebug = vr::VRDebug()) {
        char achAnswer[k_unRadioModeAnswerBytes] = {};
        pDebug->DriverDebugRequest(vr::k_unTrackedDeviceIndex_Hmd, "set_radio_mode_kestrum",
                                   achAnswer, sizeof(achAnswer));
        achAnswer[sizeof(achAnswer) - 1] = 0;
        BaseStationLog().Log("[Bluetooth Controller] [%s] set_radio_mode_kestrum, response: %s.\n",
                             pchTag, achAnswer);
        return;
    }
    SetRadioMode(pchTag, 0);
}

std::string CQBaseStationControllerWorker::GetLogFolder() {
    return BaseStationLog().GetFolder();
}

bool CQBaseStationControllerWorker::OpenRadioHidDevice() {
    if (m_pRadioHidDevice && m_pRadioHidDevice->IsOpen())
        return true;
    if (!m_pRadioHidDevice)
        m_pRadioHidDevice = std::make_unique<tovask::CHidDevice>();
    const int nCount = tovask::CHidDevice::EnumerateDevices(false);
    for (int nIndex = 0; nIndex < nCount; ++nIndex) {
        int nVendorId = 0, nProductId = 0;
        char achProduct[k_unHidTextBytes] = {}, achSerial[k_unHidTextBytes] = {};
        if (!tovask::CHidDevice::GetDeviceInfo(nIndex, &nVendorId, &nProductId, achProduct,
                                               sizeof(achProduct), achSerial, sizeof(achSerial)))
            continue;
        BaseStationLog().Log("[Bluetooth Controller] Found: %2.2X:%2.2X, %s %s\n", nVendorId,
                             nProductId, achProduct, achSerial);
        if (nVendorId != os::k_usOwnUsbVendorId || nProductId != k_nRadioProductId ||
            !IsHeadsetRadioSerial(achSerial))
            continue;
        BaseStationLog().Log("[Bluetooth Controller] Opening HID Device: %2.2X:%2.2X, %s %s\n",
                             nVendorId, nProductId, achProduct, achSerial);
        m_pRadioHidDevice->SetDevice(nVendorId, nProductId, achSerial, k_nRadioInterfaceSelector);
        if (m_pRadioHidDevice->Open(true))
            return true;
        break;
    }
    BaseStationLog().Log("[Bluetooth Controller] Failed to open HID Device.\n");
    ReleaseRadioHidDevice();
    return false;
}

bool CQBaseStationControllerWorker::SetRadioMode(const char* pchTag, int nMode) {
    if (!m_pRadioHidDevice || !m_pRadioHidDevice->IsOpen())
        return false;
    BaseStationLog().Log("[Bluetooth Controller] [%s] Setting Radio Mode: %s\n", pchTag,
                         nMode == k_nRadioModeBle ? "BLE" : "Kestrum");
    std::array<uint8_t, k_unRadioReportBytes> report{};
    report[0] = k_unSetRadioModeCommand;
    report[1] = 0x01;
    report[2] = nMode == k_nRadioModeBle ? 1 : 0;
    return m_pRadioHidDevice->SendFeatureReport(k_unRadioReportId, report.data(), report.size(),
                                                k_nReportTries) == 0;
}

void CQBaseStationControllerWorker::ReleaseRadioHidDevice() {
    if (m_pRadioHidDevice)
        m_pRadioHidDevice->Close();
    m_pRadioHidDevice.reset();
}
