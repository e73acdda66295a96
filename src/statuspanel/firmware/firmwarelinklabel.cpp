#include "statuspanel/firmware/firmwarelinklabel.h"

#include "statuspanel/firmware/firmwarewizard.h"

#include <QDebug>
#include <QDesktopServices>
#include <QUrl>

CQFirmwareLinkLabel::CQFirmwareLinkLabel(CQVRFirmwareWizard* pWizard, QWidget* pParent)
    : CQDiagnosticsLinkLabel(pParent), m_pWizard(pWizard) {
    // In place of the diagnostics labels' own route, which would open each link a second time.
    disconnect(this, &QLabel::linkActivated, nullptr, nullptr);
    connect(this, &QLabel::linkActivated, this, &CQFirmwareLinkLabel::OnLinkActivated);
}

bool CQFirmwareLinkLabel::IsOpenableLink(const QString& sLink) {
    const QUrl url(sLink, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString sScheme = url.scheme().toLower();
    return sScheme == QLatin1String("http") || sScheme == QLatin1String("https") ||
           sScheme == QLatin1String("statuspanel");
}

void CQFirmwareLinkLabel::OnLinkActivated(QString strLink) {
    qDebug() << "CQFirmwareLinkLabel::OnLinkActivated" << strLink;
    if (m_pWizard && strLink.contains(QLatin1String("statuspanel://identifycontroller"))) {
        m_pWizard->OpenIdentifyControllerLink(strLink);
        return;
    }
    // A manual update address comes from the device; only web pages and our own commands go out.
    if (IsOpenableLink(strLink))
        QDesktopServices::openUrl(QUrl(strLink, QUrl::StrictMode));
}
