// Renders the status app's SVG icons to the PNG names that it loads, each also at twice the size
// as "<name>_2x.png", the app icon in the desktop's hicolor sizes, and draws the frames of the
// loading animation into "icon_loading.gif".
//
//     make_statuspanelicons SVG_FOLDER ICON_FOLDER HICOLOR_FOLDER

#include "gifwriter.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Edge lengths in pixels; each becomes a square picture in a folder of its own, 48 in
// "48x48/apps".
constexpr std::array k_hicolorSizes{16, 24, 32, 48, 64, 128, 256};

// The SVG is scaled to fill the whole image, so one renderer serves every size; a size of other
// proportions than the drawing would stretch it.
bool Render(QSvgRenderer& svg, const QSize& size, const QString& sPath) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds arbitrary pixels, and the SVG paints only its shapes, so the rest must be
    // cleared first.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    svg.render(&painter);
    // The painter has to let go of the image before it is saved.
    painter.end();
    if (!image.save(sPath)) {
        std::fprintf(stderr, "Unable to write %s\n", qPrintable(sPath));
        return false;
    }
    return true;
}

// A bad or unwritable picture does not stop the run: it clears bAll and the next one follows. The
// &= calls Render even when bAll is already false, which && would not.
bool RenderIcons(const QDir& sources, const QDir& icons, const QDir& hicolor) {
    bool bAll = true;
    for (const QFileInfo& file : sources.entryInfoList({QStringLiteral("*.svg")}, QDir::Files)) {
        QSvgRenderer svg(file.absoluteFilePath());
        if (!svg.isValid()) {
            std::fprintf(stderr, "Not an SVG picture: %s\n", qPrintable(file.absoluteFilePath()));
            bAll = false;
            continue;
        }
        const QString sName = file.completeBaseName();
        const QSize size = svg.defaultSize();
        bAll &= Render(svg, size, icons.filePath(sName + QStringLiteral(".png")));
        bAll &= Render(svg, size * 2, icons.filePath(sName + QStringLiteral("_2x.png")));
        if (sName != QLatin1String("app_icon"))
            continue;
        for (const int nSize : k_hicolorSizes) {
            const QString sFolder = QStringLiteral("%1x%1/apps").arg(nSize);
            // Saving makes no folders, so this one must exist first; if it can't be made, the save
            // in Render fails and is counted.
            hicolor.mkpath(sFolder);
            bAll &= Render(svg, {nSize, nSize},
                           hicolor.filePath(sFolder + QStringLiteral("/lumetra-statuspanel.png")));
        }
    }
    return bAll;
}

/// Twelve frames of a ring of dots whose bright dot goes round.
bool WriteLoadingAnimation(const QString& sPath) {
    constexpr int k_nSize = 32;
    constexpr int k_nDots = 12;
    constexpr int k_nDelayCs = 8;
    CGifWriter gif(k_nSize, k_nSize, {0x000000, 0x3a7bd5, 0x4a515c, 0xe6e8eb}, k_nDelayCs);
    for (int nFrame = 0; nFrame < k_nDots; ++nFrame) {
        std::vector<uint8_t> indices(k_nSize * k_nSize, 0);
        for (int nDot = 0; nDot < k_nDots; ++nDot) {
            // Dot 0 lies at (27, 16) and dot 3 at (16, 27): y grows downwards, so rising numbers
            // go clockwise. Neighbouring centres are about 5.7 pixels apart, more than two radii
            // of 2.6, so dots never overlap.
            const double flAngle = 2.0 * M_PI * nDot / k_nDots;
            const double flX = k_nSize / 2.0 + 11.0 * std::cos(flAngle);
            const double flY = k_nSize / 2.0 + 11.0 * std::sin(flAngle);
            // In frame 3 dot 3 is bright, dot 2 behind it gets colour 1 and the others colour 2.
            // The modulo makes dot 11 the trailing one in frame 0.
            const uint8_t unColor = nDot == nFrame ? 3 : (nDot + 1) % k_nDots == nFrame ? 1 : 2;
            for (int nY = 0; nY < k_nSize; ++nY) {
                for (int nX = 0; nX < k_nSize; ++nX) {
                    // The added 0.5 measures from the pixel's centre, not its corner.
                    if (std::hypot(nX + 0.5 - flX, nY + 0.5 - flY) <= 2.6)
                        indices[nY * k_nSize + nX] = unColor;
                }
            }
        }
        gif.AddFrame(indices);
    }
    return gif.Write(sPath);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "Usage: %s SVG_FOLDER ICON_FOLDER HICOLOR_FOLDER\n", argv[0]);
        return 2;
    }
    // Qt picks its platform plugin when the application object is built, so this must come before
    // it; "offscreen" needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QDir sources(QString::fromLocal8Bit(argv[1]));
    const QDir icons(QString::fromLocal8Bit(argv[2]));
    const QDir hicolor(QString::fromLocal8Bit(argv[3]));
    QDir().mkpath(icons.path());
    QDir().mkpath(hicolor.path());
    bool bAll = RenderIcons(sources, icons, hicolor);
    bAll &= WriteLoadingAnimation(icons.filePath(QStringLiteral("icon_loading.gif")));
    return bAll ? 0 : 1;
}
