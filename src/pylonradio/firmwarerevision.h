#pragma once

// A second-generation station's firmware revision text, "R: <radio>, M: <mcu>, B: <bootloader>",
// and the numbers that the library makes of it.

#include <cstdint>
#include <optional>
#include <string>

namespace pylonradio {

struct FirmwareRevision_t {
    std::string sRadio;
    std::string sMcu;
    std::string sBootloader;
};

/// Replaces each occurrence, searching on after the previous replacement; the count. An empty
/// text or search replaces nothing.
int ReplaceAllInPlace(std::string& sText, const std::string& sSearch,
                      const std::string& sReplacement);
/// The revision text as read, its line feeds made blanks, so that it shows on one line.
std::string RevisionOnOneLine(std::string sText);
/// The three version texts; nothing when the text is no revision.
std::optional<FirmwareRevision_t> ParseFirmwareRevision(const std::string& sOneLine);
/// ((v >> 8) + 2) × 1000 + (v & 0xFF) of the MCU version text's number v: 1.5.0 is 3005.
uint32_t FirmwareVersionNumber(const std::string& sMcuVersion);

} // namespace pylonradio
