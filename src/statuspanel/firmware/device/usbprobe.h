#pragma once

// The system's own HID devices as the firmware wizard looks for them on USB: while a device sits
// in its bootloader it is no tracked device of the runtime.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

inline constexpr uint16_t k_usControllerProductId = 0x2012;
inline constexpr uint16_t k_usTrackerProductId = 0x2022;
inline constexpr uint16_t k_usHeadsetProductId = 0x2000;
/// The headset hub, which some controllers and trackers are also reached through.
inline constexpr uint16_t k_usHubProductId = 0x2300;
inline constexpr uint16_t k_usBootloaderProductId = 0x2301;

/// Feature report 0 asks a bootloader for its attributes; report 0xFF answers.
inline constexpr uint8_t k_unBootloaderRequestReportId = 0x00;
inline constexpr uint8_t k_unBootloaderAnswerReportId = 0xFF;
inline constexpr uint8_t k_unBootloaderAttributesCommand = 0x83;
/// The answer's data: the command, a length, then records of a type byte and a 32-bit value.
inline constexpr size_t k_unBootloaderAnswerBytes = 62;
inline constexpr uint8_t k_unHardwareIdRecordType = 1;

struct BootloaderDevice_t {
    QString sSerial;
    /// As the device reports it: 32 bits.
    uint32_t unHardwareId = 0;
    /// 0 unknown, 1 headset, 2 controller, 3 generic tracker.
    int32_t nDeviceClass = 0;
};

/// Distinct non-empty serials of 0x2012 and 0x2300 devices.
QStringList ListControllerSerialNumbers();
/// Distinct non-empty serials of 0x2022 and 0x2300 devices, then 0x2012.
QStringList ListTrackerSerialNumbers();
/// Distinct non-empty serials of 0x2000, then 0x2300 devices.
QStringList ListHeadsetSerialNumbers();

/// Asks every 0x2301 device for its attributes; a device that does not answer is left out.
std::vector<BootloaderDevice_t> ProbeBootloaderDevices();

/// The hardware id of the first type-1 record of an attribute answer, whose data (report id not
/// included) holds nDataBytes bytes. The length byte is the device's: records are read only as
/// far as the bytes that really arrived.
std::optional<uint32_t> ParseBootloaderAttributes(std::span<const uint8_t> data, int nDataBytes);

/// From the hardware id's top byte.
int32_t DeviceClassFromHardwareId(uint32_t unHardwareId);
