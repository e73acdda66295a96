#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace os {

/// One screen of the desktop. Position and size are in pixels.
struct DesktopDisplay_t {
    std::string sName;
    int32_t nX = 0;
    int32_t nY = 0;
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    int32_t nRefreshRate = 0; ///< In Hz; zero where the display does not tell.
};

/// The primary display comes first. Empty where there is no desktop.
/// Not safe while another thread starts or stops SDL's video.
std::vector<DesktopDisplay_t> ListDesktopDisplays();

} // namespace os
