// The headset radio's base-station library, standing in for the outside one: every operation is
// a conversation with the station simulator, the air between this radio and the stations. Init
// says which radio: "-internal" is the headset's, which must be switched to Bluetooth LE through
// the host around each operation; "-external" is a radio of its own. Every operation blocks on
// its caller's thread; Cancel ends the conversation that runs, from any thread.

#include "outside/beamradio.h"

#include "basestations/protocol/stationprotocol.h"
#include "stationpackage.h"
#include "vrcore/files.h"
#include "vrcore/json.h"

#include <json/value.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>
#include <strings.h>

namespace {

using namespace basestations;
using beamradio::ReadStationPackage;
using namespace std::chrono_literals;

constexpr auto k_connectTimeout = 2s;
/// A station that has not answered by then is lost.
constexpr auto k_answerTimeout = 5s;
/// A station restarts into or out of its update mode within this time.
constexpr int k_nRestartSearchSeconds = 7;
constexpr int k_nScanWindowMs = 100;
constexpr size_t k_unTransferChunkBytes = 2048;
/// Init's answer when the radio was there but did not answer.
constexpr int32_t k_nStatusNoAnswer = 246;

/// Which property bit reads which characteristic of a station.
struct PropertyCharacteristic_t {
    uint32_t unBit;
    const char* pchCharacteristic;
};
constexpr PropertyCharacteristic_t k_propertyCharacteristics[] = {
    {0x1, "address"},           {0x2, "radio_version"},       {0x10, "address"},
    {0x20, "firmware_version"}, {0x40, "bootloader_version"}, {0x80, "mcu_version"},
    {0x100, "radio_version"},   {0x200, "hardware_revision"}, {0x400, "manufacturer"},
    {0x800, "model"},           {0x1000, "serial"},           {0x2000, "power_state"},
    {0x4000, "channel"},
};

BaseStationWirelessResult_t Result(EBaseStationWirelessError_t eError, int32_t nDetail = 0) {
    return {eError, nDetail};
}

/// What a station's refusal means to the caller.
EBaseStationWirelessError_t ErrorOfStatus(const std::string& sStatus) {
    static const std::map<std::string, EBaseStationWirelessError_t> k_errors = {
        {k_pchStatusOk, BaseStationWireless_Success},
        {k_pchStatusRefused, BaseStationWireless_Error},
        {k_pchStatusNoDevice, BaseStationWireless_InvalidTargetAddress},
        {k_pchStatusInvalid, BaseStationWireless_InvalidArgument},
        {k_pchStatusNonceRejected, BaseStationWireless_DFUError_NonceRejected},
        {k_pchStatusVersionRejected, BaseStationWireless_DFUError_VersionRejected},
        {k_pchStatusPairingLockout, BaseStationWireless_DFUError_PairingLockout},
        // The package's image is not the one its header announced: the package is at fault.
        {k_pchStatusImageRejected, BaseStationWireless_InvalidArgument},
    };
    const auto it = k_errors.find(sStatus);
    return it == k_errors.end() ? BaseStationWireless_Error : it->second;
}

class CBeamRadio final : public IBaseStationWireless {
public:
    void SetListener(IBaseStationWirelessListener* pListener) override { m_pListener = pListener; }

    void Cancel() override {
        m_bCancelled = true;
        std::lock_guard lock(m_linkMutex);
        if (m_pLink)
            m_pLink->Abort();
    }

    int32_t Init(const std::string& sOptions) override {
        m_bCancelled = false;
        m_bInternal = sOptions == beamradio::k_pchInternalRadio;
        if (!m_bInternal && sOptions != beamradio::k_pchExternalRadio)
            return k_nStatusNoAnswer;
        const int32_t nNoDevice =
            m_bInternal ? beamradio::k_nStatusNoRadioDevice : beamradio::k_nStatusNoRadioAdapter;
        Json::Value hello;
        hello["op"] = "hello";
        hello["radio"] = m_bInternal ? "internal" : "external";
        std::string sStatus;
        switch (Converse(hello, nullptr, &sStatus)) {
        case EConversation::NoRadio:
            m_nStatus = nNoDevice;
            break;
        case EConversation::Lost:
            m_nStatus = k_nStatusNoAnswer;
            break;
        case EConversation::Answered:
            m_nStatus = sStatus == k_pchStatusOk ? beamradio::k_nStatusReady : nNoDevice;
            break;
        }
        Log(0, "Radio %s: status %d", sOptions.c_str(), m_nStatus.load());
        return m_nStatus;
    }

    void Shutdown() override {
        DropLink();
        m_nStatus = 0;
    }

    BaseStationWirelessResult_t InstallDriver() override {
        // This radio needs no driver of its own.
        return Result(BaseStationWireless_Error);
    }

    BaseStationWirelessResult_t BS_Scan(const std::string& sNameFilter,
                                        const std::vector<std::string>& candidates, int nStopRule,
                                        int nTimeoutInSeconds,
                                        std::vector<BaseStationScanRecord>* pResults) override {
        if (!pResults)
            return Result(BaseStationWireless_InvalidArgument);
        pResults->clear();
        CRadioMode mode(*this, "BS_Scan");
        if (!mode.Acquired())
            return Result(BaseStationWireless_FailedToAcquireRadio);
        return Scan(sNameFilter, candidates, nStopRule, nTimeoutInSeconds, *pResults);
    }

    BaseStationWirelessResult_t BS_ReadProperties(int nGeneration, const std::string& sAddress,
                                                  uint32_t unSerialNumber, uint32_t unPropertyMask,
                                                  bool, Json::Value* pProperties) override {
        if (!pProperties)
            return Result(BaseStationWireless_InvalidArgument);
        *pProperties = Json::objectValue;
        Json::Value request = StationRequest("read", sAddress);
        request["names"] = Json::arrayValue;
        std::vector<const PropertyCharacteristic_t*> asked;
        for (const auto& property : k_propertyCharacteristics) {
            if (!(unPropertyMask & property.unBit))
                continue;
            const bool bFirstGenerationBit = property.unBit < 0x10;
            if (bFirstGenerationBit != (nGeneration == 1))
                return Result(BaseStationWireless_InvalidPropertyQuery);
            request["names"].append(property.pchCharacteristic);
            asked.push_back(&property);
        }
        if (asked.empty() || (unPropertyMask & ~AllPropertyBits()))
            return Result(BaseStationWireless_InvalidPropertyQuery);
        if (nGeneration == 1)
            request["serial"] = unSerialNumber;
        CRadioMode mode(*this, "BS_ReadProperties");
        if (!mode.Acquired())
            return Result(BaseStationWireless_FailedToAcquireRadio);
        Json::Value answer;
        const auto result = StationCall(request, &answer);
        if (result.eError != BaseStationWireless_Success)
            return result;
        const Json::Value& values = JsonGetObject(answer, "values");
        for (const auto* pProperty : asked)
            (*pProperties)[std::to_string(pProperty->unBit)] =
                JsonMember(values, pProperty->pchCharacteristic);
        return result;
    }

    BaseStationWirelessResult_t BS1_PowerManagement(const std::string& sAddress,
                                                    uint32_t unSerialNumber,
                                                    EPowerState_t ePowerMode) override {
        return WriteCharacteristic("BS1_PowerManagement", sAddress, "power_state", ePowerMode,
                                   unSerialNumber);
    }

    BaseStationWirelessResult_t BS1_Identify(const std::string& sAddress,
                                             uint32_t unSerialNumber) override {
        return WriteCharacteristic("BS1_Identify", sAddress, "identify", 1, unSerialNumber);
    }

    BaseStationWirelessResult_t BS1_PerformDFU(const std::string&, uint32_t,
                                               EBaseStationComponent_t,
                                               const std::string&) override {
        // First-generation stations take their firmware over the link box only.
        return Result(BaseStationWireless_Error);
    }

    BaseStationWirelessResult_t BS2_SetPowerState(const std::string& sAddress,
                                                  EPowerState_t ePowerState) override {
        return WriteCharacteristic("BS2_SetPowerState", sAddress, "power_state", ePowerState);
    }

    BaseStationWirelessResult_t BS2_SetSyncOnBeamChannel(const std::string& sAddress,
                                                         int nChannel) override {
        return WriteCharacteristic("BS2_SetSyncOnBeamChannel", sAddress, "channel", nChannel);
    }

    BaseStationWirelessResult_t BS2_Identify(const std::string& sAddress) override {
        return WriteCharacteristic("BS2_Identify", sAddress, "identify", 1);
    }

    BaseStationWirelessResult_t BS2_PerformDFU(const std::string& sAddress, int32_t nNonce,
                                               const std::string& sPackagePath,
                                               bool bRestart) override {
        const auto package = ReadStationPackage(sPackagePath);
        if (!package) {
            Log(3, "Firmware package %s is not valid", sPackagePath.c_str());
            return Result(BaseStationWireless_InvalidArgument);
        }
        CRadioMode mode(*this, "BS2_PerformDFU");
        if (!mode.Acquired())
            return Result(BaseStationWireless_FailedToAcquireRadio);
        Progress(DFUProgress_UpdateStarted, 0, 0);
        return Transfer(sAddress, static_cast<uint32_t>(nNonce), *package, bRestart);
    }

private:
    enum class EConversation { NoRadio, Lost, Answered };

    /// Switches the headset's radio to Bluetooth LE for one operation, through the host.
    class CRadioMode {
    public:
        CRadioMode(CBeamRadio& radio, const char* pchContext)
            : m_radio(radio), m_pchContext(pchContext) {
            m_bAcquired = !radio.m_bInternal || !radio.m_pListener ||
                          radio.m_pListener->EnableBLERadioMode(pchContext);
        }
        ~CRadioMode() {
            if (m_radio.m_bInternal && m_radio.m_pListener && m_bAcquired)
                m_radio.m_pListener->DisableBLERadioMode(m_pchContext);
        }
        bool Acquired() const { return m_bAcquired; }

    private:
        CBeamRadio& m_radio;
        const char* m_pchContext;
        bool m_bAcquired;
    };

    static uint32_t AllPropertyBits() {
        uint32_t unBits = 0;
        for (const auto& property : k_propertyCharacteristics)
            unBits |= property.unBit;
        return unBits;
    }

    void Log(int nLevel, const char* pchFormat, ...) __attribute__((format(printf, 3, 4))) {
        if (!m_pListener)
            return;
        char achLine[512];
        va_list args;
        va_start(args, pchFormat);
        std::vsnprintf(achLine, sizeof(achLine) - 1, pchFormat, args);
        va_end(args);
        std::strcat(achLine, "\n");
        m_pListener->Log(nLevel, achLine);
    }

    void Progress(EDFUProgress_t eProgress, int nValue, int nPercent) {
        if (m_pListener)
            m_pListener->OnFirmwareUpdateProgress(eProgress, nValue, nPercent);
    }

    static Json::Value StationRequest(const char* pchOperation, const std::string& sAddress) {
        Json::Value request;
        request["op"] = pchOperation;
        request["address"] = sAddress;
        return request;
    }

    void DropLink() {
        std::lock_guard lock(m_linkMutex);
        m_pLink.reset();
    }

    /// One request and its answer. A connection that failed is dropped; the next request makes a
    /// new one, since a late answer would otherwise be taken for the next one's.
    EConversation Converse(const Json::Value& request, Json::Value* pAnswer, std::string* pStatus,
                           os::Duration answerTimeout = k_answerTimeout) {
        if (m_bCancelled)
            return EConversation::Lost;
        CStationLink* pLink = nullptr;
        {
            std::lock_guard lock(m_linkMutex);
            if (m_pLink && m_pLink->IsClosed())
                m_pLink.reset();
            if (!m_pLink)
                if (auto link = CStationLink::Connect(k_connectTimeout))
                    m_pLink = std::make_unique<CStationLink>(std::move(*link));
            pLink = m_pLink.get();
        }
        if (!pLink)
            return EConversation::NoRadio;
        // Only this thread replaces the link, so it stays valid; Cancel may abort it meanwhile.
        auto answer = pLink->Request(request, answerTimeout);
        if (!answer || m_bCancelled) {
            DropLink();
            return EConversation::Lost;
        }
        if (pStatus)
            *pStatus = JsonGetString(*answer, "status");
        if (pAnswer)
            *pAnswer = std::move(*answer);
        return EConversation::Answered;
    }

    /// A request to one station: its status as an error.
    BaseStationWirelessResult_t StationCall(const Json::Value& request, Json::Value* pAnswer) {
        if (m_nStatus != beamradio::k_nStatusReady)
            return Result(BaseStationWireless_InvalidTargetAdapter);
        std::string sStatus;
        switch (Converse(request, pAnswer, &sStatus)) {
        case EConversation::NoRadio:
            return Result(BaseStationWireless_InvalidTargetAdapter);
        case EConversation::Lost:
            return Result(m_bCancelled ? BaseStationWireless_Error
                                       : BaseStationWireless_NRF_RPC_Error);
        case EConversation::Answered:
            break;
        }
        return Result(ErrorOfStatus(sStatus));
    }

    BaseStationWirelessResult_t WriteCharacteristic(const char* pchOperation,
                                                    const std::string& sAddress,
                                                    const char* pchName, int nValue,
                                                    std::optional<uint32_t> serial = {}) {
        Json::Value request = StationRequest("write", sAddress);
        request["name"] = pchName;
        request["value"] = nValue;
        if (serial)
            request["serial"] = *serial;
        CRadioMode mode(*this, pchOperation);
        if (!mode.Acquired())
            return Result(BaseStationWireless_FailedToAcquireRadio);
        const auto result = StationCall(request, nullptr);
        Log(result.eError ? 2 : 1, "%s %s: %d", pchOperation, sAddress.c_str(), result.eError);
        return result;
    }

    static bool IsCandidateOf(const std::string& sCandidate, const Json::Value& advert) {
        const std::string sName = JsonGetString(advert, "name");
        if (strcasecmp(sCandidate.c_str(), sName.c_str()) == 0 ||
            strcasecmp(sCandidate.c_str(), JsonGetString(advert, "address").c_str()) == 0)
            return true;
        // A first-generation station advertises the last six digits of its name.
        const size_t unPrefix = std::strlen(k_pchFirstGenerationPrefix);
        return JsonGetInt32(advert, "kind") == 1 && sCandidate.size() == 12 &&
               sName.size() == unPrefix + 7 &&
               strcasecmp(sCandidate.c_str() + 6, sName.c_str() + unPrefix + 1) == 0;
    }

    BaseStationWirelessResult_t Scan(const std::string& sFilter,
                                     const std::vector<std::string>& candidates, int nStopRule,
                                     int nTimeoutInSeconds,
                                     std::vector<BaseStationScanRecord>& results) {
        struct Heard_t {
            BaseStationScanRecord record;
            int64_t nRssiSum = 0;
        };
        std::map<std::string, Heard_t> heard;
        std::vector<bool> found(candidates.size(), false);
        const os::CDeadline deadline(std::chrono::seconds(std::max(nTimeoutInSeconds, 0)));
        BaseStationWirelessResult_t result = Result(BaseStationWireless_Success);
        do {
            Json::Value request;
            request["op"] = "scan";
            request["filter"] = sFilter;
            request["window_ms"] = k_nScanWindowMs;
            Json::Value answer;
            if (m_nStatus != beamradio::k_nStatusReady) {
                result = Result(BaseStationWireless_InvalidTargetAdapter);
                break;
            }
            if (Converse(request, &answer, nullptr) != EConversation::Answered) {
                result = Result(m_bCancelled ? BaseStationWireless_Error
                                             : BaseStationWireless_NRF_RPC_Error);
                break;
            }
            for (const Json::Value& advert : JsonGetArray(answer, "adverts")) {
                Heard_t& entry = heard[JsonGetString(advert, "address")];
                entry.record.nKind = JsonGetInt32(advert, "kind");
                entry.record.sName = JsonGetString(advert, "name");
                entry.record.sAddress = JsonGetString(advert, "address");
                entry.record.sManufacturer = JsonGetString(advert, "manufacturer");
                entry.nRssiSum += JsonGetInt32(advert, "rssi");
                ++entry.record.nSightings;
                entry.record.nRssi = static_cast<int32_t>(entry.nRssiSum / entry.record.nSightings);
                for (size_t i = 0; i < candidates.size(); ++i) {
                    if (!IsCandidateOf(candidates[i], advert))
                        continue;
                    entry.record.sMatchedCandidate = candidates[i];
                    found[i] = true;
                }
            }
            const bool bAll = std::all_of(found.begin(), found.end(), [](bool b) { return b; });
            const bool bAny = std::any_of(found.begin(), found.end(), [](bool b) { return b; });
            if (!candidates.empty() && (nStopRule == 1 ? bAny : bAll))
                break;
        } while (!deadline.HasPassed());
        for (auto& [sAddress, entry] : heard)
            results.push_back(std::move(entry.record));
        std::stable_sort(results.begin(), results.end(),
                         [](const auto& a, const auto& b) { return a.nRssi > b.nRssi; });
        return result;
    }

    /// Waits for a station to advertise under an address, as it does after a restart.
    bool WaitForAdvert(const std::string& sAddress) {
        std::vector<BaseStationScanRecord> results;
        Scan("", {sAddress}, 1, k_nRestartSearchSeconds, results);
        return std::any_of(results.begin(), results.end(),
                           [](const auto& record) { return !record.sMatchedCandidate.empty(); });
    }

    BaseStationWirelessResult_t Transfer(const std::string& sAddress, uint32_t unNonce,
                                         const beamradio::StationPackage_t& package,
                                         bool bRestart) {
        const FirmwarePackageHeader_t& header = package.header;
        const std::span<const uint8_t> image = package.image;
        Json::Value begin = StationRequest("dfu_begin", sAddress);
        begin["hardware_id"] = package.unHardwareId;
        begin["nonce"] = unNonce;
        begin["version"] = header.unVersion;
        begin["size"] = header.unImageSize;
        begin["crc"] = header.unImageCrc;
        begin["restart"] = bRestart;
        Json::Value answer;
        auto result = StationCall(begin, &answer);
        if (result.eError)
            return result;
        std::string sUpdateAddress = JsonGetString(answer, "address");
        if (strcasecmp(sUpdateAddress.c_str(), sAddress.c_str()) != 0) {
            // The station restarted into its update mode and is found again under its other
            // address, where the transfer begins anew.
            Progress(DFUProgress_SearchStarted, 0, 0);
            if (!WaitForAdvert(sUpdateAddress))
                return Result(BaseStationWireless_DFUError_BaseNeedsPowerCycle);
            Progress(DFUProgress_SearchEnded, 0, 0);
            begin["address"] = sUpdateAddress;
            begin["nonce"] = k_unNoNonce;
            begin["restart"] = true;
            result = StationCall(begin, &answer);
            if (result.eError)
                return result;
        }
        Progress(DFUProgress_InitPacket, 0, 0);
        uint32_t unOffset = std::min<uint32_t>(JsonGetUint32(answer, "offset"), header.unImageSize);
        while (unOffset < image.size()) {
            const size_t unChunk = std::min(k_unTransferChunkBytes, image.size() - unOffset);
            Json::Value data = StationRequest("dfu_data", sUpdateAddress);
            data["offset"] = unOffset;
            data["data"] = BytesToHex(image.subspan(unOffset, unChunk));
            result = StationCall(data, &answer);
            if (result.eError) {
                Log(3, "Transfer to %s broke at %u bytes", sUpdateAddress.c_str(), unOffset);
                return result;
            }
            unOffset += static_cast<uint32_t>(unChunk);
            Progress(DFUProgress_FirmwareImage, static_cast<int>(unOffset),
                     static_cast<int>(uint64_t(unOffset) * 100 / image.size()));
        }
        result = StationCall(StationRequest("dfu_end", sUpdateAddress), &answer);
        if (result.eError)
            return JsonGetString(answer, "status") == k_pchStatusInvalid
                       ? Result(BaseStationWireless_DFUError_BaseStuckInDFU)
                       : result;
        Progress(DFUProgress_SearchStarted, 0, 100);
        const std::string sNormalAddress = GetNormalModeAddress(sUpdateAddress, sAddress);
        if (!WaitForAdvert(sNormalAddress))
            return Result(BaseStationWireless_DFUError_BaseNeedsPowerCycle);
        Progress(DFUProgress_SearchEnded, 0, 100);
        return Result(BaseStationWireless_Success);
    }

    /// The address the station has again after its update: the one the caller gave, unless the
    /// caller gave the update address itself, whose last byte is one more.
    static std::string GetNormalModeAddress(const std::string& sUpdateAddress,
                                            const std::string& sGiven) {
        if (strcasecmp(sUpdateAddress.c_str(), sGiven.c_str()) != 0 || sGiven.size() != 12)
            return sGiven;
        const unsigned long ulLast = std::strtoul(sGiven.substr(10).c_str(), nullptr, 16);
        char achLast[3];
        std::snprintf(achLast, sizeof(achLast), "%02X",
                      static_cast<unsigned>((ulLast + 255) & 0xFF));
        return sGiven.substr(0, 10) + achLast;
    }

    IBaseStationWirelessListener* m_pListener = nullptr;
    bool m_bInternal = false;
    std::atomic<int32_t> m_nStatus{0};
    std::atomic<bool> m_bCancelled{false};
    std::mutex m_linkMutex;
    std::unique_ptr<CStationLink> m_pLink;
};

} // namespace

extern "C" __attribute__((visibility("default"))) IBaseStationWireless*
BeamRadio_GetBaseStationWirelessInterface() {
    static CBeamRadio s_radio;
    return &s_radio;
}
