#include "statuspanel/window/weblinks.h"

#include <QString>
#include <QUrl>

bool IsWebUrl(const QString& sUrl) {
    const QUrl url(sUrl, QUrl::StrictMode);
    const QString sScheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (sScheme == QLatin1String("http") || sScheme == QLatin1String("https"));
}
