/*
 * Turns an icon file's path into a finished icon object, or null. On a scaled screen the path is
 * first swapped for a high-resolution sibling, then it is restyled for the icon id, and the ending
 * of the styled file decides how it loads: a PNG as a scaled pixmap, a GIF as a movie shared
 * through the movie storage, an SVG as a fresh drawing. The movie storage uses the size helpers
 * too.
 */
#include "statuspanel/window/statusicons/lumetrastatusicon.h"

#include "statuspanel/iconstyler/iconstyling.h"
#include "statuspanel/kit/appearance.h"
#include "statuspanel/window/statusicons/lumetrasyncedmoviestorage.h"
#include "vrcore/log.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace {

struct HighResolutionFile_t {
    QString sPath;
    /// "_2x." files get their pixel ratio from us, "@2x." ones from Qt's image reader.
    bool bUnderscoreVariant;
};

std::optional<HighResolutionFile_t> FindHighResolutionFile(const QString& sPath) {
    const qsizetype nDot = sPath.lastIndexOf('.');
    if (nDot < 0)
        return std::nullopt;
    for (const auto& [pchInfix, bUnderscore] :
         {std::pair{"_2x.", true}, std::pair{"@2x.", false}}) {
        QString sVariant = sPath;
        sVariant.replace(nDot, 1, QLatin1String(pchInfix));
        if (QFileInfo::exists(sVariant))
            return HighResolutionFile_t{sVariant, bUnderscore};
    }
    return std::nullopt;
}

/// A scalable picture is drawn at the size of the pictures of the device buttons, in logical
/// pixels, keeping its own proportions.
constexpr int k_nScalablePictureSide = 64;

/// The picture drawn at that size times the screen's scale; nothing when the file is no picture
/// that can be drawn.
std::optional<QPixmap> DrawScalablePicture(const QString& sPath, double flDpiScale) {
    QSvgRenderer renderer(sPath);
    const QSize defaultSize = renderer.defaultSize();
    if (!renderer.isValid() || defaultSize.isEmpty())
        return std::nullopt;
    // A 100 x 50 picture becomes 64 x 32 logical pixels, and at scale 1.5 the image is 96 x 48.
    const QSize logical =
        defaultSize.scaled(k_nScalablePictureSide, k_nScalablePictureSide, Qt::KeepAspectRatio);
    QImage image(ScaleSize(logical, flDpiScale), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    // A new QImage holds uninitialised pixels, which would show wherever the picture draws
    // nothing.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    // The painter has to let go of the image before the image is moved from.
    painter.end();
    return QPixmap::fromImage(std::move(image));
}

} // namespace

QSize ScaleSize(const QSize& size, double flFactor) {
    // Each side is rounded on its own: 33 x 20 by 1.25 gives 41 x 25.
    return QSize(static_cast<int>(std::lround(size.width() * flFactor)),
                 static_cast<int>(std::lround(size.height() * flFactor)));
}

QSize UnscaleSize(const QSize& size, double flFactor) {
    return ScaleSize(size, 1.0 / flFactor);
}

CQLumetraStatusIcon* CreateStatusIcon(const QString& sRequestedPath, int nIconId) {
    const double flDpiScale = GetDpiScale();
    QString sPath = sRequestedPath;
    std::optional<HighResolutionFile_t> highResolution;
    if (flDpiScale > 1)
        highResolution = FindHighResolutionFile(sPath);
    if (highResolution)
        sPath = highResolution->sPath;
    // A high-resolution variant was found by its existence, so only the plain path is looked up
    // here.
    if (sPath.isEmpty() || (!highResolution && !QFileInfo::exists(sPath)))
        return nullptr;

    const bool bUnderscoreVariant = highResolution && highResolution->bUnderscoreVariant;
    auto* pIcon = new CQLumetraStatusIcon(highResolution ? 2 : 1);
    const QString sStyled = ApplyIconStyle(sPath, nIconId);
    if (sStyled.endsWith(".png", Qt::CaseInsensitive)) {
        QPixmap pixmap(sStyled);
        if (bUnderscoreVariant)
            pixmap.setDevicePixelRatio(2);
        // size() counts the file's own pixels whatever the ratio, so a 128-pixel side at scale 1.5
        // becomes 192.
        if (const QSize scaled = ScaleSize(pixmap.size(), flDpiScale);
            scaled.width() > 0 && scaled.height() > 0) {
            pixmap = pixmap.scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        pIcon->SetPixmap(std::move(pixmap));
    } else if (sStyled.endsWith(".gif", Qt::CaseInsensitive)) {
        pIcon->SetMovie(
            CQLumetraSyncedMovieStorage::Instance()->GetMovie(sStyled, bUnderscoreVariant));
    } else if (std::optional<QPixmap> drawn = sStyled.endsWith(".svg", Qt::CaseInsensitive)
                                                  ? DrawScalablePicture(sStyled, flDpiScale)
                                                  : std::nullopt) {
        pIcon->SetPixmap(*std::move(drawn));
    } else {
        LogInfo("[Status Window] Could not read icon %s\n", sStyled.toLatin1().constData());
        // No caller has seen the icon yet, so it is freed here rather than handed out empty.
        delete pIcon;
        return nullptr;
    }
    return pIcon;
}
