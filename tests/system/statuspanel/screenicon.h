#pragma once

// A picture file as the status app shows it on the desktop, found there pixel for pixel.

#include "support/gpu/picture.h"

#include <QImage>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace support {

/// Only the picture's opaque pixels count, since the others mix with what lies behind them.
struct ScreenIcon_t {
    QImage image;

    /// A picture of the runtime folder, by its path there.
    explicit ScreenIcon_t(const std::string& sRuntimePath);

    bool IsAt(const Picture_t& picture, uint32_t unLeft, uint32_t unTop) const;
    /// Where the picture shows: its top left, the first from the top and the left,
    std::optional<std::pair<uint32_t, uint32_t>> FindIn(const Picture_t& picture) const;
    /// or every place, in that order.
    std::vector<std::pair<uint32_t, uint32_t>> FindAllIn(const Picture_t& picture) const;
};

} // namespace support
