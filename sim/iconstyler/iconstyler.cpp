// Styles are tints: each pixel keeps its alpha and its brightness, in the style's colour. An
// icon that cannot be read, or whose copy cannot be written (animations among them), is refused.

#include "outside/iconstyler.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <array>
#include <cstring>
#include <optional>

namespace {

struct Style_t {
    const char* pchName;
    QRgb tint;
};

constexpr std::array k_styles = {
    Style_t{"crimson", qRgb(0xdc, 0x14, 0x3c)},
    Style_t{"azure", qRgb(0x00, 0x7f, 0xff)},
    Style_t{"emerald", qRgb(0x50, 0xc8, 0x78)},
    Style_t{"amber", qRgb(0xff, 0xbf, 0x00)},
};

std::optional<QRgb> FindTint(const char* pchStyle) {
    for (const Style_t& style : k_styles) {
        if (pchStyle && strcmp(style.pchName, pchStyle) == 0)
            return style.tint;
    }
    return std::nullopt;
}

} // namespace

extern "C" __attribute__((visibility("default"))) bool IsValidStyle(const char* pchStyle) {
    return FindTint(pchStyle).has_value();
}

extern "C" __attribute__((visibility("default"))) bool
AdjustIcon(const char* pchSource, const char* pchTarget, const char* pchStyle, int /*nIconId*/) {
    const std::optional<QRgb> tint = FindTint(pchStyle);
    QImage image;
    if (!tint || !pchSource || !pchTarget || !image.load(QString::fromUtf8(pchSource)))
        return false;
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* pRow = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int nGrey = qGray(pRow[x]);
            pRow[x] = qRgba(qRed(*tint) * nGrey / 255, qGreen(*tint) * nGrey / 255,
                            qBlue(*tint) * nGrey / 255, qAlpha(pRow[x]));
        }
    }
    return image.save(QString::fromUtf8(pchTarget));
}
