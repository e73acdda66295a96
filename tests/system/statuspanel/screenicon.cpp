/*
 * Finds an image loaded from the runtime folder inside a larger picture by trying each position
 * where it fits whole. FindIn takes the first result of FindAllIn, which leaves the pixel
 * comparison at each position to IsAt.
 */
#include "screenicon.h"

#include "support/privatefolders.h"

namespace support {

ScreenIcon_t::ScreenIcon_t(const std::string& sRuntimePath)
    : image(QImage(QString::fromStdString(RuntimePath(sRuntimePath)))
                .convertToFormat(QImage::Format_ARGB32)) {}

// Has no bounds check of its own: the caller keeps the whole image inside the picture. An image
// without opaque pixels, a null one included, matches anywhere.
bool ScreenIcon_t::IsAt(const Picture_t& picture, uint32_t unLeft, uint32_t unTop) const {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb rgb = image.pixel(x, y);
            if (qAlpha(rgb) != 255)
                continue;
            const Rgba_t expected{static_cast<uint8_t>(qRed(rgb)),
                                  static_cast<uint8_t>(qGreen(rgb)),
                                  static_cast<uint8_t>(qBlue(rgb)), 255};
            if (!picture.At(unLeft + x, unTop + y).IsNear(expected, 3))
                return false;
        }
    }
    return true;
}

std::optional<std::pair<uint32_t, uint32_t>> ScreenIcon_t::FindIn(const Picture_t& picture) const {
    const auto all = FindAllIn(picture);
    if (all.empty())
        return std::nullopt;
    return all.front();
}

std::vector<std::pair<uint32_t, uint32_t>> ScreenIcon_t::FindAllIn(const Picture_t& picture) const {
    std::vector<std::pair<uint32_t, uint32_t>> places;
    // A null image would otherwise match at every position.
    if (image.isNull() || picture.unWidth < static_cast<uint32_t>(image.width()) ||
        picture.unHeight < static_cast<uint32_t>(image.height()))
        return places;
    // The last position still fits whole: an image 32 high in a picture 100 high is tried at y
    // from 0 to 68.
    for (uint32_t y = 0; y + image.height() <= picture.unHeight; ++y) {
        for (uint32_t x = 0; x + image.width() <= picture.unWidth; ++x) {
            if (IsAt(picture, x, y))
                places.emplace_back(x, y);
        }
    }
    return places;
}

} // namespace support
