/*
 * Grabs a widget as RGBA pixels and stores them through the tests' shared picture writer.
 */
#pragma once

#include "support/gpu/picture.h"

#include <QImage>
#include <QWidget>

#include <cstring>
#include <string>

/// Keeps what the window draws as build/screenshots/NAME.png; false when it could not.
inline bool SaveWindowPicture(QWidget& window, const std::string& sName) {
    // RGBA8888 has four bytes per pixel in a fixed order, which the row copies below rely on.
    const QImage image = window.grab().toImage().convertToFormat(QImage::Format_RGBA8888);
    support::Picture_t picture{.unWidth = static_cast<uint32_t>(image.width()),
                               .unHeight = static_cast<uint32_t>(image.height()),
                               .pixels = support::Pixels(size_t(image.width()) * image.height())};
    // Copies row by row through constScanLine, so a stride of QImage's own cannot shift the
    // pixels.
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(&picture.pixels[size_t(y) * image.width()], image.constScanLine(y),
                    size_t(image.width()) * sizeof(support::Rgba_t));
    return !picture.pixels.empty() && support::SavePicture(picture, sName);
}
