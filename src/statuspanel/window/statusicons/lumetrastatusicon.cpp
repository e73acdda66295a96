#include "statuspanel/window/statusicons/lumetrastatusicon.h"

#include "statuspanel/iconstyler/iconstyling.h"
#include "statuspanel/kit/appearance.h"
#include "statuspanel/window/statusicons/lumetrasyncedmoviestorage.h"
#include "vrcore/log.h"

#include <QFileInfo>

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

} // namespace

QSize ScaleSize(const QSize& size, double flFactor) {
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
    if (sPath.isEmpty() || (!highResolution && !QFileInfo::exists(sPath)))
        return nullptr;

    const bool bUnderscoreVariant = highResolution && highResolution->bUnderscoreVariant;
    auto* pIcon = new CQLumetraStatusIcon(highResolution ? 2 : 1);
    const QString sStyled = ApplyIconStyle(sPath, nIconId);
    if (sStyled.endsWith(".png", Qt::CaseInsensitive)) {
        QPixmap pixmap(sStyled);
        if (bUnderscoreVariant)
            pixmap.setDevicePixelRatio(2);
        if (const QSize scaled = ScaleSize(pixmap.size(), flDpiScale);
            scaled.width() > 0 && scaled.height() > 0) {
            pixmap = pixmap.scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        pIcon->SetPixmap(std::move(pixmap));
    } else if (sStyled.endsWith(".gif", Qt::CaseInsensitive)) {
        pIcon->SetMovie(
            CQLumetraSyncedMovieStorage::Instance()->GetMovie(sStyled, bUnderscoreVariant));
    } else {
        LogInfo("[Status Window] Could not read icon %s\n", sStyled.toLatin1().constData());
        delete pIcon;
        return nullptr;
    }
    return pIcon;
}
