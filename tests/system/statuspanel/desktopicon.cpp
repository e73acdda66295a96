/*
 * Finds known icons on a grabbed desktop by comparing pixels, and opens a device's menu from the
 * place found. The constructors bring a picture file or a rendered SVG to one unpremultiplied
 * pixel format, which IsAt compares at a single place. FindAllIn tries IsAt at each place where
 * the icon fits, FindIn takes the first hit, and WaitForIcon repeats that on fresh grabs. The top
 * left it returns is what OpenDeviceMenu takes as its button position.
 */
#include "desktopicon.h"

#include "desktopstatuspanel.h"

#include "support/privatefolders.h"
#include "support/waitfor.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <string>

namespace support {

namespace {

// A file that can't be loaded gives a null image, which stays null through the conversion;
// FindAllIn then reports no places.
QImage ReadRuntimePicture(const std::string& sPath) {
    return QImage(QString::fromStdString(RuntimePath(sPath)))
        .convertToFormat(QImage::Format_ARGB32);
}

} // namespace

Icon_t::Icon_t(const char* pchFile)
    : Icon_t(ReadRuntimePicture(std::string("drivers/null/resources/icons/") + pchFile)) {}

Icon_t::Icon_t(QImage picture) : image(std::move(picture)) {}

Icon_t Icon_t::OfStatusApp(const char* pchFile) {
    return Icon_t(ReadRuntimePicture(std::string("content/statuspanel/icons/") + pchFile));
}

Icon_t Icon_t::OfSystem(const char* pchSvgFile) {
    // At the side of the drivers' pictures, which the buttons are made for.
    constexpr int k_nSide = 64;
    QSvgRenderer renderer(
        QString::fromStdString(RuntimePath(std::string("resources/icons/") + pchSvgFile)));
    // The longer side becomes 64 and the shape is kept: a default size of 32 by 16 gives 64 by 32.
    QImage image(renderer.defaultSize().scaled(k_nSide, k_nSide, Qt::KeepAspectRatio),
                 QImage::Format_ARGB32_Premultiplied);
    // A new QImage's pixels are uninitialised, and the SVG needn't cover them all.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    return Icon_t(image.convertToFormat(QImage::Format_ARGB32));
}

// The caller sees to it that the icon fits at this place, as FindAllIn does; the bounds aren't
// checked here.
bool Icon_t::IsAt(const Picture_t& picture, uint32_t unLeft, uint32_t unTop) const {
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

std::optional<std::pair<uint32_t, uint32_t>> Icon_t::FindIn(const Picture_t& picture) const {
    const std::vector<std::pair<uint32_t, uint32_t>> places = FindAllIn(picture);
    if (places.empty())
        return std::nullopt;
    return places.front();
}

std::vector<std::pair<uint32_t, uint32_t>> Icon_t::FindAllIn(const Picture_t& picture) const {
    std::vector<std::pair<uint32_t, uint32_t>> places;
    if (image.isNull() || picture.unWidth < static_cast<uint32_t>(image.width()) ||
        picture.unHeight < static_cast<uint32_t>(image.height()))
        return places;
    // The last row that still fits counts too: an icon 64 high in a picture 100 high is tried at 0
    // to 36.
    for (uint32_t y = 0; y + image.height() <= picture.unHeight; ++y) {
        for (uint32_t x = 0; x + image.width() <= picture.unWidth; ++x) {
            if (IsAt(picture, x, y))
                places.emplace_back(x, y);
        }
    }
    return places;
}

std::optional<std::pair<uint32_t, uint32_t>> WaitForIcon(const CVirtualDesktop& desktop,
                                                         const Icon_t& icon, Picture_t* pDesktop) {
    std::optional<std::pair<uint32_t, uint32_t>> at;
    Picture_t grabbed;
    // Nothing found is the answer when the wait ends; the desktop as it was then is kept, named
    // after the test, to show what was there instead.
    if (!WaitFor([&] {
            // Both are overwritten on each try, so after the wait they belong to the same, last
            // grab.
            grabbed = desktop.Grab();
            at = icon.FindIn(grabbed);
            return at.has_value();
        })) {
        const testing::TestInfo* pTest = testing::UnitTest::GetInstance()->current_test_info();
        // A parameterised test's name holds a slash, which would name a folder.
        std::string sName = pTest ? pTest->name() : "desktop";
        std::ranges::replace(sName, '/', '_');
        SavePicture(grabbed, sName + "_icon_not_found");
    }
    // The caller's picture is left untouched when the icon wasn't found.
    if (at && pDesktop)
        *pDesktop = grabbed;
    return at;
}

std::optional<Picture_t> OpenDeviceMenu(const CVirtualDesktop& desktop,
                                        std::pair<uint32_t, uint32_t> buttonAt) {
    const auto [unX, unY] = buttonAt;
    // Half of a 64 pixel picture, so the pointer rests on its middle.
    desktop.MovePointer(static_cast<int32_t>(unX + 32), static_cast<int32_t>(unY + 32));
    // Grabbed after the pointer has moved but before the click, as the state that the menu is
    // measured against.
    const Picture_t before = desktop.Grab();
    desktop.ClickAtPointer(3);
    Picture_t after;
    const bool bOpened = WaitFor([&] {
        after = desktop.Grab();
        size_t unNewMenuPixels = 0;
        for (uint32_t y = unY + 32; y < after.unHeight; ++y) {
            for (uint32_t x = unX + 32; x < after.unWidth; ++x) {
                // Adds 1 only for a pixel that has turned to the background colour, so panels
                // already showing it don't count as a menu.
                unNewMenuPixels += after.At(x, y).IsNear(k_statusPanelBackground, 3) &&
                                   !before.At(x, y).IsNear(k_statusPanelBackground, 3);
            }
        }
        // A patch of 100 by 10 new pixels isn't enough, one of 100 by 11 is.
        return unNewMenuPixels > 1000;
    });
    return bOpened ? std::optional(after) : std::nullopt;
}

} // namespace support
