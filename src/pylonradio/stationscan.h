#pragma once

// What a scan hears: each advertisement line of the link program becomes a record when it is a
// base station, records are matched against the names and addresses that the caller waits for,
// and repeats of one station are merged. The address checks serve every station operation.

#include "tandril/basestationwireless.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace pylonradio {

/// Advertised names of first-generation stations begin with this; the name's characters 8 and 9
/// repeat the address's last byte.
inline constexpr std::string_view k_svFirstGenerationNamePrefix = "FS1-BS";
inline constexpr std::string_view k_svSecondGenerationNamePrefix = "FSX-";
/// A second-generation station waiting in its bootloader.
inline constexpr std::string_view k_svUpdateModeName = "FSX-DFU";

/// True when the line is a base station's advertisement; the record then holds one sighting.
bool ParseScanLine(const std::string& sLine, BaseStationScanRecord* pRecord);
/// The first candidate that the record satisfies, by name or by address.
bool MatchScanCandidate(const BaseStationScanRecord& record,
                        const std::vector<std::string>& candidates, unsigned* pIndex);
/// Collected records hold RSSI sums; the caller gets averages, strongest first.
void CopyScanResults(const std::vector<BaseStationScanRecord>& collected,
                     std::vector<BaseStationScanRecord>* pResults);

/// Exactly 12 upper-case hexadecimal digits.
bool IsValidAddress(const std::string& sAddress);
/// 12 hexadecimal digits of either case; the first pair is byte 5, the last byte 0.
bool ParseAddressBytes(const std::string& sAddress, std::array<uint8_t, 6>* pBytes);

} // namespace pylonradio
