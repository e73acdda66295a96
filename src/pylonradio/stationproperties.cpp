// The property query: one connection reads the properties that the caller's mask selects into a
// JSON object, each under the decimal text of its bit. A property that cannot be read is left
// out; only the connection and the discovery of the station's services fail the call.

#include "pylonradio/firmwarerevision.h"
#include "pylonradio/htcdezedozuclient.h"
#include "pylonradio/protocol/dezedozuerror.h"
#include "pylonradio/protocol/stationattributes.h"
#include "pylonradio/stationscan.h"

#include <json/value.h>

#include <array>

namespace pylonradio {
namespace {

enum EStationProperty : uint32_t {
    StationProperty_FirstGenerationAddress = 0x0001,
    StationProperty_FirstGenerationFirmware = 0x0002,
    StationProperty_FirstGenerationAll = 0x000F,
    StationProperty_Address = 0x0010,
    StationProperty_FirmwareRevision = 0x0020,
    StationProperty_BootloaderVersion = 0x0040,
    StationProperty_FirmwareVersion = 0x0080,
    StationProperty_RadioVersion = 0x0100,
    StationProperty_PowerState = 0x2000,
    StationProperty_Channel = 0x4000,
    /// Everything that needs the station's services.
    StationProperty_AnyService = 0x7FE0,
    /// Everything read from the device information service.
    StationProperty_AnyDeviceInformation = 0x1FE0,
    /// Everything taken from the firmware revision text.
    StationProperty_AnyRevision = 0x01E0,
};

/// The device information texts that are read as they stand.
struct DeviceInformationText_t {
    uint32_t unBit;
    uint16_t unCharacteristic;
};
constexpr std::array<DeviceInformationText_t, 4> k_deviceInformationTexts{{
    {0x0200, 0x2A27}, // hardware revision
    {0x0400, 0x2A29}, // manufacturer name
    {0x0800, 0x2A24}, // model number
    {0x1000, 0x2A25}, // serial number
}};

/// Radio firmware up to 1.1.0 must be woken before its power state and channel can be read.
constexpr int k_nLastSleepingRadioVersion = 257;
constexpr uint8_t k_unWakeValue = 1;
constexpr uint8_t k_unChannelQueryValue = 0xFF;
constexpr int k_nFirmwareQueryTimeoutSeconds = 7;
constexpr int k_nPropertyTimeoutSeconds = 20;

std::string Key(uint32_t unBit) {
    return std::to_string(unBit);
}

bool IsQueryValid(int nGeneration, uint32_t unMask) {
    if (unMask == 0)
        return true;
    if (nGeneration == 1)
        return (unMask & StationProperty_FirstGenerationAll) != 0;
    if (nGeneration == 2)
        return unMask >= StationProperty_Address;
    return true;
}

} // namespace

BaseStationWirelessResult_t
CHTCDezeDozuClient::BS_ReadProperties(int nGeneration, const std::string& sAddress,
                                      uint32_t /*unSerialNumber*/, uint32_t unPropertyMask,
                                      bool /*bRefreshConnection*/, Json::Value* pProperties) {
    if (!IsValidAddress(sAddress))
        return {BaseStationWireless_InvalidTargetAddress, 0};
    if (!IsQueryValid(nGeneration, unPropertyMask))
        return {BaseStationWireless_InvalidPropertyQuery, 0};
    if (!pProperties)
        return {BaseStationWireless_InvalidArgument, 0};
    Json::Value& properties = *pProperties;
    uint32_t unMask = unPropertyMask;
    const int nTimeout = (unMask & StationProperty_FirstGenerationFirmware)
                             ? k_nFirmwareQueryTimeoutSeconds
                             : k_nPropertyTimeoutSeconds;
    std::vector<GattAttributeRecord> services;
    const int32_t nConnected = ConnectAndDiscover(sAddress, nGeneration, nTimeout, [&] {
        if (unMask & StationProperty_FirstGenerationAddress)
            properties[Key(StationProperty_FirstGenerationAddress)] = sAddress;
        if (unMask & StationProperty_FirstGenerationFirmware) {
            if (int nVersion = 0; ReadBS1FirmwareVersion(&nVersion) == DezeDozuError_Success)
                properties[Key(StationProperty_FirstGenerationFirmware)] =
                    static_cast<Json::UInt>(nVersion);
        }
        if (unMask & StationProperty_Address)
            properties[Key(StationProperty_Address)] = sAddress;
        if (!(unMask & StationProperty_AnyService))
            return static_cast<int32_t>(DezeDozuError_Success);
        return VL2_DiscoverServices(0, "", &services);
    });
    if (nConnected)
        return MakeResult(nConnected);
    // The radio version comes with every second-generation property.
    if (unMask & StationProperty_AnyService)
        unMask |= StationProperty_RadioVersion;

    std::vector<GattAttributeRecord> deviceInformation;
    if (unMask & StationProperty_AnyDeviceInformation) {
        std::vector<GattAttributeRecord> informationServices;
        for (const auto& service : services) {
            if (service.uuid16 == k_unDeviceInformationService) {
                informationServices.push_back(service);
                break;
            }
        }
        static_cast<void>(DiscoverCharacteristicsOf(informationServices, &deviceInformation));
    }
    const auto readText = [&](uint16_t unCharacteristic) -> std::optional<std::string> {
        uint16_t unHandle = 0;
        std::vector<uint8_t> value;
        if (FindAttributeByUuid16(unCharacteristic, deviceInformation, &unHandle) ||
            VL2_Read(unHandle, &value))
            return std::nullopt;
        return std::string(value.begin(), value.end());
    };

    int nRadioVersion = 0;
    if (unMask & StationProperty_AnyRevision) {
        if (const auto text = readText(k_unFirmwareRevisionString)) {
            const std::string sRevision = RevisionOnOneLine(*text);
            if (unMask & StationProperty_FirmwareRevision)
                properties[Key(StationProperty_FirmwareRevision)] = sRevision;
            if (const auto revision = ParseFirmwareRevision(sRevision)) {
                nRadioVersion = ParseVersionNumber(revision->sRadio);
                if (unMask & StationProperty_RadioVersion)
                    properties[Key(StationProperty_RadioVersion)] =
                        static_cast<Json::UInt>(nRadioVersion);
                if (unMask & StationProperty_FirmwareVersion) {
                    const uint32_t unVersion = FirmwareVersionNumber(revision->sMcu);
                    properties[Key(StationProperty_FirmwareVersion)] = Json::UInt(unVersion);
                    CacheFirmwareVersion(sAddress, unVersion);
                }
                if (unMask & StationProperty_BootloaderVersion)
                    properties[Key(StationProperty_BootloaderVersion)] =
                        static_cast<Json::UInt>(ParseVersionNumber(revision->sBootloader));
            }
        }
    }
    for (const auto& text : k_deviceInformationTexts) {
        if (!(unMask & text.unBit))
            continue;
        if (const auto value = readText(text.unCharacteristic))
            properties[Key(text.unBit)] = *value;
    }

    if (unMask & (StationProperty_PowerState | StationProperty_Channel)) {
        uint16_t unPowerHandle = 0;
        uint16_t unChannelHandle = 0;
        uint16_t unFirst = 0;
        uint16_t unLast = 0;
        std::vector<GattAttributeRecord> control;
        if (FindServiceByUuid128(std::string(k_svControlService), services, &unFirst, &unLast) ==
                DezeDozuError_Success &&
            VL2_DiscoverCharacteristics(unFirst, unLast, &control) == DezeDozuError_Success) {
            if (FindCharacteristicByUuid128(std::string(k_svPowerState), control, &unPowerHandle))
                unPowerHandle = 0;
            if (FindCharacteristicByUuid128(std::string(k_svSyncOnBeamChannel), control,
                                            &unChannelHandle))
                unChannelHandle = 0;
        }
        const bool bSleepingRadio = nRadioVersion <= k_nLastSleepingRadioVersion;
        bool bAwake = false;
        if (bSleepingRadio && unPowerHandle != 0) {
            const std::array<uint8_t, 1> wake{k_unWakeValue};
            bAwake = VL2_WriteWithoutResponse(unPowerHandle, wake) == DezeDozuError_Success;
        }
        if ((unMask & StationProperty_PowerState) && unPowerHandle != 0 &&
            (!bSleepingRadio || bAwake)) {
            if (const auto state = ReadFirstByte(unPowerHandle))
                properties[Key(StationProperty_PowerState)] = static_cast<Json::Int>(*state);
        }
        if ((unMask & StationProperty_Channel) && unChannelHandle != 0) {
            bool bReadable = !bSleepingRadio;
            if (bSleepingRadio && bAwake) {
                const std::array<uint8_t, 1> query{k_unChannelQueryValue};
                bReadable =
                    VL2_WriteWithoutResponse(unChannelHandle, query) == DezeDozuError_Success;
            }
            if (bReadable) {
                if (const auto channel = ReadFirstByte(unChannelHandle))
                    properties[Key(StationProperty_Channel)] = static_cast<Json::Int>(*channel);
            }
        }
    }
    static_cast<void>(VL2_Disconnect());
    return {BaseStationWireless_Success, 0};
}

} // namespace pylonradio
