#pragma once

#include <cstdint>
#include <optional>
#include <string>

/// The USB vendor id of this system's own devices.
inline constexpr uint16_t k_usTRLOwnUsbVendorId = 0x2432;
inline constexpr uint16_t k_usTRLDongleProductId = 0x2432;
inline constexpr uint16_t k_usTRLFirstDongleVendorId = 0x0BDA;
inline constexpr uint16_t k_usTRLFirstDongleProductId = 0xC832;
/// The dongle while it shows its driver disc.
inline constexpr uint16_t k_usTRLDongleDiscProductId = 0x1A2B;

/// 5.26.1219.2025: four 16-bit parts, highest first.
inline constexpr uint64_t k_ulTRLCurrentDongleDriverVersion = 0x0005001A04C307E9;

/// The driver of a device, as the driver lookup fills it.
struct TRLDriverInfo_t {
    std::string sManufacturer;
    std::string sProvider;
    std::string sDescription;
    uint64_t ulVersion = 0;
};

/// "a.b.c.d" as four 16-bit parts; none when it is no such text.
std::optional<uint64_t> TRLParseDriverVersion(const std::string& sText);

/// The key of a USB device in the registry file, which holds its installed driver: "DriverDesc",
/// "Mfg", "ProviderName" and "DriverVersion" ("5.26.1219.2025"). A device that was ever plugged
/// in has the key; an installed driver adds the values.
std::string TRLUsbDeviceKey(uint16_t usVendorId, uint16_t usProductId);

struct TRLDongleDriverLookup_t {
    bool bListBuilt = false; ///< A device of the ids is known.
    bool bDriverFound = false;
    TRLDriverInfo_t driver;
};

/// The installed driver of the first device with those ids, present or not. False when the
/// device's driver record cannot be read.
bool FindDongleDriver(uint16_t usVendorId, uint16_t usProductId, TRLDongleDriverLookup_t& lookup);
