#pragma once

#include "support/gpu/virtualdesktop.h"

#include <QImage>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace support {

/// A picture of the simulated driver's, as the status app shows it: only its opaque pixels,
/// since the others mix with what lies behind them.
struct Icon_t {
    QImage image;

    explicit Icon_t(const char* pchFile);
    /// One of the status app's own pictures.
    static Icon_t OfStatusApp(const char* pchFile);
    /// One of the system's own SVG pictures, which stand in for a device's where its driver names
    /// none, drawn as the status app draws it on a device's button.
    static Icon_t OfSystem(const char* pchSvgFile);

    bool IsAt(const Picture_t& picture, uint32_t unLeft, uint32_t unTop) const;
    /// Where the picture shows, pixel for pixel: its top left, the first from the top and the
    /// left,
    std::optional<std::pair<uint32_t, uint32_t>> FindIn(const Picture_t& picture) const;
    /// or every place, in that order.
    std::vector<std::pair<uint32_t, uint32_t>> FindAllIn(const Picture_t& picture) const;

private:
    explicit Icon_t(QImage picture);
};

/// Waits for the desktop to show the picture; its top left on the desktop.
std::optional<std::pair<uint32_t, uint32_t>>
WaitForIcon(const CVirtualDesktop& desktop, const Icon_t& icon, Picture_t* pDesktop = nullptr);

/// Right-clicks the device button whose picture shows there, and waits for its menu to open below
/// the pointer; the desktop with the menu, or nothing when none opened.
std::optional<Picture_t> OpenDeviceMenu(const CVirtualDesktop& desktop,
                                        std::pair<uint32_t, uint32_t> buttonAt);

} // namespace support
