#include "basestations/stationconfiguration.h"

#include "vrcore/json.h"
#include "vrcore/paths.h"

#include <cctype>

namespace basestations {
namespace {

bool IsHexText(const std::string& sText, size_t unLength) {
    if (sText.size() != unLength)
        return false;
    for (char ch : sText)
        if (!std::isxdigit(static_cast<unsigned char>(ch)))
            return false;
    return true;
}

/// Hardware ids are written as "0x900000F" in the file, which JSON has no number for.
uint64_t ReadHardwareId(const Json::Value& value) {
    if (value.isString())
        return std::strtoull(value.asCString(), nullptr, 0);
    return JsonAsUint64(value);
}

std::optional<StationConfiguration_t> ReadStation(const Json::Value& station, std::string* pError) {
    StationConfiguration_t result;
    result.sName = JsonGetString(station, "name");
    result.sAddress = JsonGetString(station, "address");
    if (result.sName.size() != 12 || result.sName.compare(0, 4, "FSX-") != 0 ||
        !IsHexText(result.sName.substr(4), 8)) {
        *pError = "a station's name is not \"FSX-\" and 8 hexadecimal digits: " + result.sName;
        return std::nullopt;
    }
    if (!IsHexText(result.sAddress, 12)) {
        *pError = "station " + result.sName + " has no 12-digit radio address";
        return std::nullopt;
    }
    for (char& ch : result.sAddress)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    result.nGeneration = JsonGetInt32(station, "generation", 2);
    result.ulHardwareId = ReadHardwareId(JsonMember(station, "hardware_id"));
    if (!result.ulHardwareId)
        result.ulHardwareId = result.nGeneration == 1 ? 0x9000009 : 0x900000F;
    JsonToFloats(JsonGetArray(station, "position"), result.position);
    result.nChannel = JsonGetInt32(station, "channel", 1);
    if (result.nChannel < 1 || result.nChannel > 16) {
        *pError = "station " + result.sName + " has a channel outside 1 to 16";
        return std::nullopt;
    }
    result.nRssi = JsonGetInt32(station, "rssi", -60);
    result.ulFirmwareVersion = JsonGetUint64(station, "firmware_version");
    result.ulRadioVersion = JsonGetUint64(station, "radio_version");
    return result;
}

} // namespace

std::optional<std::vector<StationConfiguration_t>>
LoadStationConfiguration(const std::string& sFolder, std::string* pError) {
    std::string sIgnored;
    if (!pError)
        pError = &sIgnored;
    Json::Value root;
    const std::string sPath = JoinPath(sFolder, k_pchConfigurationFileName);
    switch (Json_ReadFile(sPath, root)) {
    case JsonResult_Ok:
        break;
    case JsonResult_FileMissing:
        *pError = sPath + " is missing";
        return std::nullopt;
    default:
        *pError = sPath + " does not parse";
        return std::nullopt;
    }
    std::vector<StationConfiguration_t> stations;
    for (const Json::Value& station : JsonGetArray(root, "stations")) {
        auto parsed = ReadStation(station, pError);
        if (!parsed)
            return std::nullopt;
        stations.push_back(std::move(*parsed));
    }
    return stations;
}

int32_t GetStationNonce(const StationConfiguration_t& station) {
    // A fixed function of the address, so that the driver reports the nonce the station checks.
    uint32_t unHash = 2166136261u;
    for (char ch : station.sAddress)
        unHash = (unHash ^ static_cast<uint8_t>(ch)) * 16777619u;
    // A pairing carries the nonce as six decimal digits, and 0 means none.
    constexpr uint32_t k_unNonceValues = 999999;
    return static_cast<int32_t>(1 + unHash % k_unNonceValues);
}

} // namespace basestations
