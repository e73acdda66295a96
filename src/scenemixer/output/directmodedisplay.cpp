/*
 * Finds the vendor library that can drive a headset directly, and opens the display through it. A
 * fixed table pairs each library's test with its open function, and both lookups go through it in
 * order. The base class adds the choice of a mode by refresh rate.
 */
#include "scenemixer/output/directmodedisplay.h"

#include "scenemixer/output/liquidvrdisplay.h"
#include "scenemixer/output/nvapidisplay.h"
#include "scenemixer/output/rtpaneldisplay.h"
#include "vrcommon/displays/rtpanelloader.h"
#include "vrcommon/displays/vendorhelpers.h"

#include <algorithm>
#include <cmath>

namespace {

struct DisplayLibrary_t {
    bool (*hasDisplay)(int32_t nEdidVendorId);
    std::unique_ptr<IDirectModeDisplay> (*open)(const OutputSetup_t& setup, int32_t nEdidVendorId);
};

/// In the order in which they are tried.
constexpr DisplayLibrary_t k_libraries[] = {
    {Nv_HasDirectModeDisplay, CNvAPIDisplay::Open},
    {LiquidVR_HasDirectModeDisplay, CLiquidVRDisplay::Open},
    {WinRT_HasDisplayForEdidVendor, CRtPanelDisplay::Open},
};

} // namespace

bool IsDirectModeDisplay(int32_t nEdidVendorId) {
    return std::ranges::any_of(k_libraries, [=](const DisplayLibrary_t& library) {
        return library.hasDisplay(nEdidVendorId);
    });
}

// The first library to return a display wins. hasDisplay is not asked here, so each open function
// must itself return null for a display it cannot drive.
std::unique_ptr<IDirectModeDisplay> OpenDirectModeDisplay(const OutputSetup_t& setup,
                                                          int32_t nEdidVendorId) {
    for (const DisplayLibrary_t& library : k_libraries) {
        if (auto pDisplay = library.open(setup, nEdidVendorId))
            return pDisplay;
    }
    return nullptr;
}

bool IDirectModeDisplay::SelectMode(const std::vector<DisplayMode_t>& sized, float flRefreshRate,
                                    DisplayMode_t& mode) const {
    // Picks the smallest distance, and the first of equals. For 90 Hz, 89.9 wins over 120. There
    // is no limit on the distance, so a lone 60 Hz mode would be chosen as well.
    const auto itMode = std::ranges::min_element(sized, {}, [=](const DisplayMode_t& candidate) {
        return std::abs(candidate.GetRefreshRate() - flRefreshRate);
    });
    // With no candidates, the caller's mode is left untouched.
    if (itMode == sized.end())
        return false;
    mode = *itMode;
    return true;
}
