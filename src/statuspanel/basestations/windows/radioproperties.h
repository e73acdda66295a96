#pragma once

#include <QString>

#include <cstdint>
#include <string>

namespace Json {
class Value;
}

/// What a property read tells of a second-generation station, as the configuration window and
/// the tester keep it.
struct BaseStationRadioProperties_t {
    std::string sAddress;
    uint32_t nBootloaderVersion = 0;
    uint32_t nRadioVersion = 0;
    uint32_t nMcuVersion = 0;
    std::string sManufacturer;
    std::string sModel;
    std::string sSerial;
    std::string sHardwareRevision;
    std::string sFirmwareVersion;
    /// EPowerState_t; -1 unknown.
    int32_t nPowerState = -1;
    /// 1 to 16; -1 unknown.
    int32_t nChannel = -1;
};

/// Stores each property of the mask that the answer holds, an object keyed by the decimal value
/// of each bit. A member that is missing, null, an object or of another type than the property's
/// leaves its field as it was: the answer comes from the radio and is checked, not trusted.
void ReadRadioProperties(const Json::Value& answer, uint32_t nPropertiesMask,
                         BaseStationRadioProperties_t* pProperties);

/// The tool tip of a station in the advanced views, "Name: ...\n" to "SOB Channel: ...\n". The
/// scan's lines, RSSI and advertising hits, come after the address when given.
struct BaseStationScanLines_t {
    int32_t nRssi = 0;
    int32_t nHits = 0;
};
QString BuildInfoText(const QString& sName, const BaseStationRadioProperties_t& props,
                      const BaseStationScanLines_t* pScan);
