// The operations that change a station's state over an attribute connection: power and identify
// of both generations and the second generation's channel. Each opens its own connection and
// closes it before it returns.

#include "pylonradio/firmwarerevision.h"
#include "pylonradio/htcdezedozuclient.h"
#include "pylonradio/protocol/dezedozuerror.h"
#include "pylonradio/protocol/stationattributes.h"
#include "pylonradio/stationscan.h"
#include "pylonradio/vl2lines.h"

namespace pylonradio {
namespace {

constexpr int k_nAddressTypePublic = 1;
constexpr int k_nAddressTypeRandom = 2;
constexpr int k_nFirstGenerationTimeoutSeconds = 7;
constexpr int k_nPowerTimeoutSeconds = 7;
constexpr int k_nControlTimeoutSeconds = 20;
constexpr uint8_t k_unIdentifyValue = 1;
/// Written before power state 0, which older firmware takes only from a running station.
constexpr uint8_t k_unWakeValue = 1;

FirstGenerationCommand_t MakeFirstGenerationCommand(const FirstGenerationCommandForm_t& form,
                                                    uint32_t unNonce) {
    FirstGenerationCommand_t command{};
    std::copy_n(form.head.begin(), form.unHeadBytes, command.begin());
    if (form.unNonceOffset != 0) {
        for (size_t unByte = 0; unByte < 4; ++unByte)
            command[form.unNonceOffset + unByte] = static_cast<uint8_t>(unNonce >> (8 * unByte));
    }
    return command;
}

/// The byte that puts a station into a power state; an unknown state is taken as on.
uint8_t PowerStateByte(int nState) {
    return static_cast<uint8_t>(
        nState == PowerState_Off || nState == PowerState_Standby ? nState : int{PowerState_On});
}

} // namespace

int ReplaceAllInPlace(std::string& sText, const std::string& sSearch,
                      const std::string& sReplacement) {
    if (sText.empty() || sSearch.empty())
        return 0;
    int nCount = 0;
    for (size_t unAt = sText.find(sSearch); unAt != std::string::npos;
         unAt = sText.find(sSearch, unAt + sReplacement.size())) {
        sText.replace(unAt, sSearch.size(), sReplacement);
        ++nCount;
    }
    return nCount;
}

std::string RevisionOnOneLine(std::string sText) {
    ReplaceAllInPlace(sText, "\n", " ");
    return sText;
}

std::optional<FirmwareRevision_t> ParseFirmwareRevision(const std::string& sOneLine) {
    std::smatch match;
    if (!vl2::Search(sOneLine, match, vl2::FirmwareRevisionPattern()))
        return std::nullopt;
    return FirmwareRevision_t{match[2].str(), match[4].str(), match[6].str()};
}

uint32_t FirmwareVersionNumber(const std::string& sMcuVersion) {
    const auto unVersion = static_cast<uint32_t>(ParseVersionNumber(sMcuVersion));
    return ((unVersion >> 8) + 2) * 1000 + (unVersion & 0xFF);
}

BaseStationWirelessResult_t CHTCDezeDozuClient::DisconnectWith(int32_t nResult) {
    static_cast<void>(VL2_Disconnect());
    return MakeResult(nResult);
}

int32_t CHTCDezeDozuClient::ConnectAndDiscover(const std::string& sAddress, int nAddressType,
                                               int nTimeoutInSeconds,
                                               const std::function<int32_t()>& discover) {
    int32_t nResult = DezeDozuError_Error;
    for (int nAttempt = 0; nAttempt < 2; ++nAttempt) {
        if (const int32_t nConnected =
                VL2_Connect(sAddress, nAddressType, nAttempt > 0, nTimeoutInSeconds))
            return nConnected;
        nResult = discover();
        if (nResult == DezeDozuError_Success)
            return nResult;
        static_cast<void>(VL2_Disconnect());
        if (nResult != DezeDozuError_NotFound)
            break;
    }
    return nResult;
}

int32_t
CHTCDezeDozuClient::DiscoverCharacteristicsOf(const std::vector<GattAttributeRecord>& services,
                                              std::vector<GattAttributeRecord>* pCharacteristics) {
    if (services.empty())
        return DezeDozuError_NotFound;
    return VL2_DiscoverCharacteristics(services.front().handle, services.front().endHandle,
                                       pCharacteristics);
}

int32_t
CHTCDezeDozuClient::FindControlCharacteristic(const std::vector<GattAttributeRecord>& services,
                                              std::string_view svUuid, uint16_t* pHandle) {
    uint16_t unFirst = 0;
    uint16_t unLast = 0;
    if (const int32_t nFound =
            FindServiceByUuid128(std::string(k_svControlService), services, &unFirst, &unLast))
        return nFound;
    std::vector<GattAttributeRecord> characteristics;
    if (const int32_t nDiscovered = VL2_DiscoverCharacteristics(unFirst, unLast, &characteristics))
        return nDiscovered;
    return FindCharacteristicByUuid128(std::string(svUuid), characteristics, pHandle);
}

int32_t CHTCDezeDozuClient::ConnectToControl(const std::string& sAddress, std::string_view svUuid,
                                             uint16_t* pHandle) {
    std::vector<GattAttributeRecord> services;
    if (const int32_t nConnected =
            ConnectAndDiscover(sAddress, k_nAddressTypeRandom, k_nControlTimeoutSeconds, [&] {
                return VL2_DiscoverServices(0, std::string(k_svControlService), &services);
            }))
        return nConnected;
    const int32_t nFound = FindControlCharacteristic(services, svUuid, pHandle);
    if (nFound)
        static_cast<void>(VL2_Disconnect());
    return nFound;
}

std::optional<uint8_t> CHTCDezeDozuClient::ReadFirstByte(uint16_t unHandle) {
    std::vector<uint8_t> value;
    if (VL2_Read(unHandle, &value) != DezeDozuError_Success || value.empty())
        return std::nullopt;
    return value.front();
}

int32_t CHTCDezeDozuClient::FirstGenerationCommand(std::span<const uint8_t> command,
                                                   std::vector<uint8_t>* pReply) {
    std::vector<GattAttributeRecord> services;
    if (const int32_t nResult = VL2_DiscoverServices(k_unFirstGenerationService, "", &services))
        return nResult;
    std::vector<GattAttributeRecord> characteristics;
    if (const int32_t nResult = DiscoverCharacteristicsOf(services, &characteristics))
        return nResult;
    uint16_t unHandle = 0;
    if (const int32_t nResult =
            FindAttributeByUuid16(k_unFirstGenerationCommand, characteristics, &unHandle))
        return nResult;
    if (const int32_t nResult = VL2_WriteWithoutResponse(unHandle, command))
        return nResult;
    return VL2_Read(unHandle, pReply);
}

BaseStationWirelessResult_t
CHTCDezeDozuClient::FirstGenerationExchange(const std::string& sAddress,
                                            std::span<const uint8_t> command) {
    if (const int32_t nConnected =
            VL2_Connect(sAddress, k_nAddressTypePublic, false, k_nFirstGenerationTimeoutSeconds))
        return MakeResult(nConnected);
    std::vector<uint8_t> reply;
    if (const int32_t nResult = FirstGenerationCommand(command, &reply))
        return DisconnectWith(nResult);
    static_cast<void>(VL2_Disconnect());
    return {!reply.empty() && reply.front() == 0 ? BaseStationWireless_Success
                                                 : BaseStationWireless_Error,
            0};
}

int32_t CHTCDezeDozuClient::ReadBS1FirmwareVersion(int* pVersion) {
    const FirstGenerationCommand_t query =
        MakeFirstGenerationCommand(k_firstGenerationVersionQuery, 0);
    std::vector<uint8_t> reply;
    if (const int32_t nResult = FirstGenerationCommand(query, &reply))
        return nResult;
    if (reply.size() < k_unFirstGenerationVersionReplyBytes || reply.front() != 0)
        return DezeDozuError_Error;
    *pVersion = reply[3] * 100 + reply[4];
    return DezeDozuError_Success;
}

BaseStationWirelessResult_t CHTCDezeDozuClient::BS1_PowerManagement(const std::string& sAddress,
                                                                    uint32_t unSerialNumber,
                                                                    EPowerState_t ePowerMode) {
    if (!IsValidAddress(sAddress))
        return {BaseStationWireless_InvalidTargetAddress, 0};
    if (unSerialNumber == 0)
        return {BaseStationWireless_Error, 0};
    if (ePowerMode != PowerState_Off && ePowerMode != PowerState_On &&
        ePowerMode != PowerState_Standby)
        return {BaseStationWireless_InvalidArgument, 0};
    const auto& form =
        ePowerMode == PowerState_On ? k_firstGenerationPowerOn : k_firstGenerationPowerDown;
    return FirstGenerationExchange(sAddress, MakeFirstGenerationCommand(form, unSerialNumber));
}

BaseStationWirelessResult_t CHTCDezeDozuClient::BS1_Identify(const std::string& sAddress,
                                                             uint32_t unSerialNumber) {
    if (!IsValidAddress(sAddress))
        return {BaseStationWireless_InvalidTargetAddress, 0};
    if (unSerialNumber == 0)
        return {BaseStationWireless_Error, 0};
    return FirstGenerationExchange(
        sAddress, MakeFirstGenerationCommand(k_firstGenerationIdentify, unSerialNumber));
}

int32_t
CHTCDezeDozuClient::ReadSecondGenerationVersion(const std::string& sAddress,
                                                const std::vector<GattAttributeRecord>& services,
                                                uint32_t* pVersion) {
    std::vector<GattAttributeRecord> characteristics;
    if (const int32_t nResult = DiscoverCharacteristicsOf(services, &characteristics))
        return nResult;
    uint16_t unHandle = 0;
    if (const int32_t nResult =
            FindAttributeByUuid16(k_unFirmwareRevisionString, characteristics, &unHandle))
        return nResult;
    *pVersion = 0;
    std::vector<uint8_t> value;
    if (VL2_Read(unHandle, &value) != DezeDozuError_Success)
        return DezeDozuError_Success;
    const auto revision =
        ParseFirmwareRevision(RevisionOnOneLine(std::string(value.begin(), value.end())));
    if (revision) {
        *pVersion = FirmwareVersionNumber(revision->sMcu);
        CacheFirmwareVersion(sAddress, *pVersion);
    }
    return DezeDozuError_Success;
}

BaseStationWirelessResult_t CHTCDezeDozuClient::BS2_SetPowerState(const std::string& sAddress,
                                                                  EPowerState_t ePowerState) {
    if (!IsValidAddress(sAddress))
        return {BaseStationWireless_InvalidTargetAddress, 0};
    const std::optional<uint32_t> cached = FindCachedFirmwareVersion(sAddress);
    std::vector<GattAttributeRecord> services;
    // The first discovery decides whether the station is asked again with its services
    // explored: the device information's when the version is still unknown.
    const int32_t nConnected =
        ConnectAndDiscover(sAddress, k_nAddressTypeRandom, k_nPowerTimeoutSeconds, [&] {
            return cached ? VL2_DiscoverServices(0, std::string(k_svControlService), &services)
                          : VL2_DiscoverServices(k_unDeviceInformationService, "", &services);
        });
    if (nConnected)
        return MakeResult(nConnected);
    uint32_t unVersion = cached.value_or(0);
    if (!cached) {
        if (const int32_t nResult = ReadSecondGenerationVersion(sAddress, services, &unVersion))
            return DisconnectWith(nResult);
        if (const int32_t nResult =
                VL2_DiscoverServices(0, std::string(k_svControlService), &services))
            return DisconnectWith(nResult);
    }
    const int nEffective =
        ePowerState == PowerState_Standby && unVersion < k_unStandbyFirmwareVersion ? PowerState_Off
                                                                                    : ePowerState;
    std::vector<GattAttributeRecord> characteristics;
    if (const int32_t nResult = DiscoverCharacteristicsOf(services, &characteristics))
        return DisconnectWith(nResult);
    uint16_t unHandle = 0;
    if (const int32_t nResult =
            FindCharacteristicByUuid128(std::string(k_svPowerState), characteristics, &unHandle))
        return DisconnectWith(nResult);
    if (nEffective == PowerState_Off) {
        const std::array<uint8_t, 1> wake{k_unWakeValue};
        if (const int32_t nResult = VL2_WriteWithoutResponse(unHandle, wake))
            return DisconnectWith(nResult);
    }
    const std::array<uint8_t, 1> state{PowerStateByte(nEffective)};
    return DisconnectWith(VL2_WriteWithoutResponse(unHandle, state));
}

BaseStationWirelessResult_t
CHTCDezeDozuClient::BS2_SetSyncOnBeamChannel(const std::string& sAddress, int nChannel) {
    if (!IsValidAddress(sAddress))
        return {BaseStationWireless_InvalidTargetAddress, 0};
    uint16_t unHandle = 0;
    if (const int32_t nResult = ConnectToControl(sAddress, k_svSyncOnBeamChannel, &unHandle))
        return MakeResult(nResult);
    const std::array<uint8_t, 1> channel{static_cast<uint8_t>(nChannel)};
    if (const int32_t nResult = VL2_WriteWithoutResponse(unHandle, channel))
        return DisconnectWith(nResult);
    std::vector<uint8_t> readBack;
    const int32_t nRead = VL2_Read(unHandle, &readBack);
    static_cast<void>(VL2_Disconnect());
    if (nRead)
        return MakeResult(nRead);
    // Only the low byte is written, so a channel above 255 never reads back as itself.
    return {!readBack.empty() && readBack.front() == nChannel ? BaseStationWireless_Success
                                                              : BaseStationWireless_Error,
            0};
}

BaseStationWirelessResult_t CHTCDezeDozuClient::BS2_Identify(const std::string& sAddress) {
    if (!IsValidAddress(sAddress))
        return {BaseStationWireless_InvalidTargetAddress, 0};
    uint16_t unHandle = 0;
    if (const int32_t nResult = ConnectToControl(sAddress, k_svIdentify, &unHandle))
        return MakeResult(nResult);
    const std::array<uint8_t, 1> identify{k_unIdentifyValue};
    return DisconnectWith(VL2_WriteWithoutResponse(unHandle, identify));
}

} // namespace pylonradio
