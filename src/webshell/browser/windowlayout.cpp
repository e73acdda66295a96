/*
 * Stores each desktop view's window layout as one string under the view's name, so a single
 * settings key holds all of it. Saving formats the five fields and writes them; loading reads the
 * text back and parses it. Without the settings interface a load gives the fallback and a save
 * does nothing.
 */
#include "webshell/browser/windowlayout.h"

#include "tandril/settings.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcore/strings.h"

#include <array>
#include <cstdlib>

namespace {

constexpr const char* k_pchSection = "DesktopUI";
// Ample for FormatWindowLayout: four numbers of at most 11 characters, four commas and the flag
// make 49.
constexpr uint32_t k_unMaxStoredLength = 4096;

} // namespace

std::string FormatWindowLayout(const WindowLayout_t& layout) {
    return std::to_string(layout.nX) + "," + std::to_string(layout.nY) + "," +
           std::to_string(layout.nWidth) + "," + std::to_string(layout.nHeight) + "," +
           (layout.bVisible ? "1" : "0");
}

std::optional<WindowLayout_t> ParseWindowLayout(const std::string& sText) {
    const std::vector<std::string> parts = SplitString(sText, ',');
    // "10,20,800,600,1" passes; "10,20,800,600" gives nothing rather than a layout with a guessed
    // flag.
    if (parts.size() != 5)
        return std::nullopt;
    const auto read = [&](size_t unPart) { return std::atoi(parts[unPart].c_str()); };
    return WindowLayout_t{.nX = read(0),
                          .nY = read(1),
                          .nWidth = read(2),
                          .nHeight = read(3),
                          .bVisible = read(4) != 0};
}

WindowLayout_t LoadWindowLayout(const std::string& sViewName, const WindowLayout_t& fallback) {
    vr::IVRSettings* pSettings = vr_internal::VRSettings();
    if (!pSettings)
        return fallback;
    std::array<char, k_unMaxStoredLength> rchValue{};
    vr::EVRSettingsError eError = vr::VRSettingsError_None;
    pSettings->GetString(k_pchSection, sViewName.c_str(), rchValue.data(), rchValue.size(),
                         &eError);
    if (eError)
        return fallback;
    // The fallback replaces the whole layout, never single fields.
    return ParseWindowLayout(rchValue.data()).value_or(fallback);
}

void SaveWindowLayout(const std::string& sViewName, const WindowLayout_t& layout) {
    if (vr::IVRSettings* pSettings = vr_internal::VRSettings())
        pSettings->SetString(k_pchSection, sViewName.c_str(), FormatWindowLayout(layout).c_str());
}
