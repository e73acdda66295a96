#pragma once

#include <cstdint>

/// A point on the virtual desktop: X root-window pixels, y growing downward.
struct DesktopPoint_t {
    int32_t x = 0;
    int32_t y = 0;

    bool operator==(const DesktopPoint_t&) const = default;
};

/// A rectangle on the virtual desktop, right and bottom exclusive.
struct DesktopRect_t {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool operator==(const DesktopRect_t&) const = default;
};

/// How a monitor's picture is turned on its panel. The numbers are those that other parts of the
/// runtime use for a display's rotation.
enum class EOutputRotation : uint32_t {
    Unspecified = 0,
    Identity = 1,
    Rotate90 = 2,
    Rotate180 = 3,
    Rotate270 = 4,
};

/// What a view shows of the virtual desktop.
struct OutputDesc_t {
    DesktopRect_t desktopCoordinates;
    EOutputRotation eRotation = EOutputRotation::Identity;
};
