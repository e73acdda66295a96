/*
 * Gives the status app's windows their sizes, pictures, flags and style sheets. Sizes and pictures
 * depend on GetDpiScale, which asks the primary screen at each call, so a value worked out earlier
 * does not follow a later change. Style sheets are kept as properties of the application object,
 * under the sheet's name.
 */
#include "statuspanel/kit/appearance.h"

#include "vrcore/log.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include <cmath>

namespace {

constexpr double k_flBaseDotsPerInch = 96.0;

QString ReadStylesheet(const QString& sName) {
    QFile file(QStringLiteral("stylesheets:") + sName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        LogInfo("[System] Unable to read the style sheet %s\n", qPrintable(sName));
        // An unreadable sheet counts as empty, so the other half of the joined sheet still
        // applies.
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

} // namespace

double GetDpiScale() {
    const QScreen* pScreen = QGuiApplication::primaryScreen();
    if (!pScreen)
        return 1.0;
    return pScreen->logicalDotsPerInch() / k_flBaseDotsPerInch;
}

int ScaledPixels(int nPixels, double flScale) {
    return static_cast<int>(nPixels * flScale);
}

int ScaledPixels(int nPixels) {
    return ScaledPixels(nPixels, GetDpiScale());
}

QPixmap LoadScaledPixmap(const QString& sPath) {
    if (GetDpiScale() > 1.0 && sPath.endsWith(QLatin1String(".png"))) {
        QString sLarge = sPath;
        // The four characters of ".png" stay at the end: "icons:a.png" has 11, so the insertion at
        // 7 gives "icons:a_2x.png". If that file does not load, the pixmap is null and the plain
        // one is used.
        sLarge.insert(sLarge.size() - 4, QLatin1String("_2x"));
        if (QPixmap large(sLarge); !large.isNull())
            return large;
    }
    return QPixmap(sPath);
}

QLabel* MakeImageLabel(const char* pchObjectName, const QString& sPath, QWidget* pParent) {
    auto* pLabel = new QLabel(pParent);
    pLabel->setObjectName(QString::fromLatin1(pchObjectName));
    const QPixmap image = LoadScaledPixmap(sPath);
    pLabel->setPixmap(image);
    pLabel->setFixedSize(image.size());
    return pLabel;
}

QPixmap ScalePixmapForDpi(const QPixmap& source, double flFactor) {
    return ScalePixmapForDpi(source, flFactor, GetDpiScale());
}

QPixmap ScalePixmapForDpi(const QPixmap& source, double flFactor, double flDpiScale) {
    // For a width of 25 at a screen scale of 1.5 and a factor of 0.5 the product is 0.75, and
    // 18.75 is rounded to 19. At scale 2 and factor 0.5 the product is 1 and the source is only
    // copied.
    const double flScale = flDpiScale * flFactor;
    const QSize target(static_cast<int>(std::lround(source.width() * flScale)),
                       static_cast<int>(std::lround(source.height() * flScale)));
    if (flScale == 1.0 || target.width() <= 0 || target.height() <= 0)
        return source.copy();
    return source.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

Qt::WindowFlags StatusPanelWindowFlags(Qt::WindowFlags flags) {
    flags &= ~Qt::WindowContextHelpButtonHint;
    return flags | Qt::WindowMinimizeButtonHint | Qt::WindowSystemMenuHint |
           Qt::FramelessWindowHint;
}

QString LoadStylesheet(const QString& sName, bool bForce) {
    QCoreApplication* pApplication = QCoreApplication::instance();
    const QByteArray property = sName.toUtf8();
    // A valid property means that this name was loaded before, even if its file could not be read
    // then; only a forced call tries again.
    if (!bForce && pApplication && pApplication->property(property.constData()).isValid())
        return pApplication->property(property.constData()).toString();

    QString sCommon = QStringLiteral("statuspanel_common.qss");
    const QStringList arguments = QCoreApplication::arguments();
    // A "-qss" that is the last argument has no name after it and is ignored.
    if (const qsizetype nAt = arguments.indexOf(QStringLiteral("-qss"));
        nAt >= 0 && nAt + 1 < arguments.size()) {
        sCommon = arguments[nAt + 1];
    }
    // The named sheet comes second because, between rules of equal specificity, Qt lets the later
    // one win.
    const QString sSheet =
        ReadStylesheet(sCommon) + QStringLiteral("\r\n\r\n") + ReadStylesheet(sName);
    if (pApplication)
        pApplication->setProperty(property.constData(), sSheet);
    return sSheet;
}

QString GetDesktopStylesheet(bool bForce) {
    return LoadStylesheet(QStringLiteral("statuspanel_desktop.qss"), bForce);
}
