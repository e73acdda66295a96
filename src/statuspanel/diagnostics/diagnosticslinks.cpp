/*
 * Filters links by scheme before they reach the desktop: a routed label hands each activated link
 * to OpenDiagnosticsLink, which parses it and opens it only if the scheme is accepted.
 */
#include "statuspanel/diagnostics/diagnosticslinks.h"

#include "vrcore/log.h"

#include <QDesktopServices>
#include <QLabel>

bool IsOpenableDiagnosticsLink(const QUrl& url) {
    const QString sScheme = url.scheme().toLower();
    return url.isValid() &&
           (sScheme == QLatin1String("http") || sScheme == QLatin1String("https") ||
            sScheme == QLatin1String("statuspanel"));
}

bool OpenDiagnosticsLink(const QString& sLink) {
    const QUrl url(sLink, QUrl::TolerantMode);
    if (!IsOpenableDiagnosticsLink(url)) {
        LogInfo("[Diagnostics] Refused to open the link '%s'\n",
                url.toDisplayString().toUtf8().constData());
        return false;
    }
    return QDesktopServices::openUrl(url);
}

void RouteDiagnosticsLinks(QLabel* pLabel) {
    // With external links on, QLabel opens the target itself and does not emit linkActivated, so
    // the scheme check would never run.
    pLabel->setOpenExternalLinks(false);
    pLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    QObject::connect(pLabel, &QLabel::linkActivated, pLabel,
                     [](const QString& sLink) { OpenDiagnosticsLink(sLink); });
}
