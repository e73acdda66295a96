#include "tethra/driver_tethra/session/trldongledriver.h"

#include "tethra/driver_tethra/session/trldriverlog.h"
#include "tethra/driver_tethra/session/trlusbdevices.h"

#include "vrcore/json.h"
#include "vrcore/registry.h"

#include <charconv>
#include <cstdio>

std::optional<uint64_t> TRLParseDriverVersion(const std::string& sText) {
    uint64_t ulVersion = 0;
    const char* pchAt = sText.data();
    const char* pchEnd = sText.data() + sText.size();
    for (int nPart = 0; nPart < 4; ++nPart) {
        uint16_t usPart = 0;
        const auto [pchParsed, error] = std::from_chars(pchAt, pchEnd, usPart);
        if (error != std::errc() ||
            (nPart < 3 ? pchParsed == pchEnd || *pchParsed != '.' : pchParsed != pchEnd))
            return std::nullopt;
        ulVersion = ulVersion << 16 | usPart;
        pchAt = pchParsed + 1;
    }
    return ulVersion;
}

std::string TRLUsbDeviceKey(uint16_t usVendorId, uint16_t usProductId) {
    char chKey[128];
    std::snprintf(chKey, sizeof(chKey),
                  "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_%04X&PID_%04X",
                  usVendorId, usProductId);
    return chKey;
}

bool FindDongleDriver(uint16_t usVendorId, uint16_t usProductId, TRLDongleDriverLookup_t& lookup) {
    lookup = {};
    const Json::Value device = RegistryGetKey(TRLUsbDeviceKey(usVendorId, usProductId));
    if (device.isNull() && !IsUsbDevicePresent(usVendorId, usProductId))
        return true;
    lookup.bListBuilt = true;
    if (!device.isObject() || !JsonHasMember(device, "DriverVersion"))
        return true;
    const std::optional<uint64_t> ulVersion =
        TRLParseDriverVersion(JsonGetString(device, "DriverVersion"));
    if (!ulVersion) {
        TRLLogMessage(false, "SetupDiEnumDriverInfo: %d\n", 13);
        return false;
    }
    lookup.bDriverFound = true;
    lookup.driver = {.sManufacturer = JsonGetString(device, "Mfg"),
                     .sProvider = JsonGetString(device, "ProviderName"),
                     .sDescription = JsonGetString(device, "DriverDesc"),
                     .ulVersion = *ulVersion};
    TRLLogMessage(false,
                  "Driver found: description: %s, MfgName: %s, ProviderName: %s, version "
                  "%d.%d.%d.%d\n",
                  lookup.driver.sDescription.c_str(), lookup.driver.sManufacturer.c_str(),
                  lookup.driver.sProvider.c_str(), static_cast<int>(*ulVersion >> 48 & 0xffff),
                  static_cast<int>(*ulVersion >> 32 & 0xffff),
                  static_cast<int>(*ulVersion >> 16 & 0xffff),
                  static_cast<int>(*ulVersion & 0xffff));
    return true;
}
