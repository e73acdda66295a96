// The worker's firmware update of one base station: finding it in either of its two addresses,
// and the attempts, which decide whether the radio restarts the transfer or continues it.

#include "statuspanel/basestations/basestationcontrollerworker.h"

#include "os/usb.h"
#include "statuspanel/basestations/basestationcontroller.h"
#include "vrcore/systeminfo.h"
#include "vrcore/timer.h"

#include <QThread>

namespace {

constexpr const char* k_pchOperation = "OnWorker_BaseStationFirmwareUpdate";
/// A second-generation station on the cable, which blocks every wireless update.
constexpr uint16_t k_usCabledStationProductId = 0x2500;
/// The station waits in its update mode already and has no nonce.
constexpr int32_t k_nNoNonce = -1;
constexpr int k_nRecordScanSeconds = 7;
constexpr int k_nStopAtFirstFound = 1;
/// Attempts after a radio that could not be had: three more.
constexpr int k_nLongestRetryCount = 3;
constexpr unsigned long k_ulRadioRecoveryMilliseconds = 1000;

bool IsStationOnCable() {
    return IsUsbDevicePresent(os::k_usOwnUsbVendorId, k_usCabledStationProductId);
}

} // namespace

void CQBaseStationControllerWorker::OnWorker_BaseStationFirmwareUpdate(
    qulonglong nHardwareId, QString strSerial, uint32_t nNonce, EBaseStationComponent_t eComponent,
    QString strPathToBin) {
    CQBaseStationController* pController = CQBaseStationController::Instance();
    CVRLog& log = pController->GetLog();
    const char* pchComponent = CQBaseStationController::GetComponentName(eComponent);
    const std::string sSerial = strSerial.toStdString();
    const auto Answer = [&](EBaseStationWirelessError_t eError) {
        m_bUpdateInProgress = false;
        emit SIG_BaseStationFirmwareUpdateDone(strSerial, eComponent, eError);
    };
    if (!IsRadioReady()) {
        log.Log("[Bluetooth Controller] %s %s %s rejected.\n", k_pchOperation, pchComponent,
                sSerial.c_str());
        emit SIG_BaseStationFirmwareUpdateDone(strSerial, eComponent, BaseStationWireless_Error);
        return;
    }
    log.Log("[Bluetooth Controller] %s %s %s '%s'\n", k_pchOperation, pchComponent, sSerial.c_str(),
            strPathToBin.toUtf8().constData());
    m_bUpdateInProgress = true;
    IBaseStationWireless* pRadio = GetRadio();
    const int nGeneration = GetBaseStationGeneration(nHardwareId);
    const std::string sPath = strPathToBin.toStdString();

    std::string sTarget;
    int32_t nRadioNonce = static_cast<int32_t>(nNonce);
    BaseStationUpdateRecord_t record;
    if (nGeneration == 2 && CQBaseStationController::ParseRadioAddress(sSerial, nullptr)) {
        sTarget = sSerial;
        nRadioNonce = k_nNoNonce;
    } else if (nGeneration == 2 && pController->FindFirmwareUpdateRecord(strSerial, &record)) {
        const std::vector<std::string> addresses = {record.sAddress0.toStdString(),
                                                    record.sAddress1.toStdString()};
        std::vector<BaseStationScanRecord> results;
        for (int nScan = 0; nScan < 2; ++nScan) {
            results.clear();
            const auto result =
                pRadio->BS_Scan("", addresses, k_nStopAtFirstFound, k_nRecordScanSeconds, &results);
            if (result.eError != BaseStationWireless_FailedToAcquireRadio)
                break;
            ReleaseRadioHidDevice();
        }
        for (const BaseStationScanRecord& result : results) {
            if (!result.sMatchedCandidate.empty()) {
                sTarget = result.sAddress;
                break;
            }
        }
        if (sTarget.empty())
            return Answer(BaseStationWireless_Error);
        if (record.sAddress1.compare(QString::fromStdString(sTarget), Qt::CaseInsensitive) == 0)
            nRadioNonce = k_nNoNonce;
    } else {
        const std::vector<ResolvedAddress_t> resolved = ResolveBaseStationAddresses({strSerial});
        if (!resolved.empty())
            sTarget = resolved.front().sAddress;
    }
    if (sTarget.empty())
        return Answer(BaseStationWireless_Error);
    const double flStart = GetSecondsSinceStart();

    EBaseStationWirelessError_t eResult = BaseStationWireless_Error;
    if (nGeneration == 1) {
        eResult = pRadio->BS1_PerformDFU(sTarget, GetBS1SerialNumber(strSerial), eComponent, sPath)
                      .eError;
    } else if (nGeneration == 2 && IsStationOnCable()) {
        eResult = BaseStationWireless_DFUError_USBConnected;
    } else if (nGeneration == 2) {
        const QString strTarget = QString::fromStdString(sTarget);
        int nRetry = 0;
        for (;;) {
            m_sFirmwareUpdateTarget = sTarget;
            m_eLastProgress = DFUProgress_None;
            m_nLastProgressValue = 0;
            m_nLastProgressPercent = 0;
            const int nCount =
                pController->RecordFirmwareUpdateAttempt(strSerial, strTarget, nHardwareId);
            // The second and third attempts continue an interrupted transfer.
            const bool bRestart = nRetry == 0 && nCount != 2 && nCount != 3;
            eResult = pRadio->BS2_PerformDFU(sTarget, nRadioNonce, sPath, bRestart).eError;
            if (eResult == BaseStationWireless_Success) {
                pController->RemoveFirmwareUpdateRecord(strTarget);
                break;
            }
            // A package that the radio refused before it began reached no station: there is
            // nothing to recover, unless an earlier attempt left the station half updated.
            if (m_eLastProgress == DFUProgress_None && nCount == 1 &&
                eResult != BaseStationWireless_FailedToAcquireRadio) {
                pController->RemoveFirmwareUpdateRecord(strTarget);
                break;
            }
            bool bMark = false;
            if (eResult == BaseStationWireless_FailedToAcquireRadio) {
                ReleaseRadioHidDevice();
                QThread::msleep(k_ulRadioRecoveryMilliseconds);
                ++nRetry;
                bMark = true;
            } else {
                nRetry = 0;
                if (eResult == BaseStationWireless_DFUError_NonceRejected) {
                    pController->RemoveFirmwareUpdateRecord(strTarget);
                } else if (eResult == BaseStationWireless_DFUError_BaseStuckInDFU) {
                    bMark = IsStationOnCable();
                    if (!bMark)
                        eResult = BaseStationWireless_Error;
                } else if (eResult == BaseStationWireless_DFUError_BaseNeedsPowerCycle) {
                    bMark = true;
                }
            }
            // A transfer that got under way is continued by the next attempt.
            if ((m_eLastProgress == DFUProgress_FirmwareImage &&
                 (m_nLastProgressValue != 0 || eResult == BaseStationWireless_NRF_RPC_Error)) ||
                m_eLastProgress == DFUProgress_SearchStarted ||
                m_eLastProgress == DFUProgress_SearchEnded)
                bMark = true;
            if (bMark)
                pController->ResetFirmwareUpdateAttempts(strTarget);
            if (nRetry == 0 || nRetry > k_nLongestRetryCount)
                break;
            log.Log("[Bluetooth Controller] %s %s %s (%s) (Retry:%d)\n", k_pchOperation,
                    pchComponent, sSerial.c_str(),
                    CQBaseStationController::GetWirelessErrorName(eResult), nRetry);
        }
    }
    log.Log("[Bluetooth Controller] %s %s %s (%s) (%.2f seconds)\n", k_pchOperation, pchComponent,
            sSerial.c_str(), CQBaseStationController::GetWirelessErrorName(eResult),
            GetSecondsSinceStart() - flStart);
    Answer(eResult);
}
