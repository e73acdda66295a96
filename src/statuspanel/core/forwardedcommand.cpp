#include "statuspanel/core/forwardedcommand.h"

ForwardedCommand_t ClassifyForwardedCommand(const QString& sText) {
    using EKind = ForwardedCommand_t::EKind;
    static const QString k_sLaunchUrl = QStringLiteral("-launchurl");
    if (sText.startsWith(QLatin1String("statuspanel://"), Qt::CaseInsensitive))
        return {EKind::Url, sText};
    if (sText.startsWith(k_sLaunchUrl, Qt::CaseInsensitive)) {
        // "-LaunchURL  abc " yields "abc"; the switch with nothing but spaces after it is Ignored.
        const QString sUrl = sText.mid(k_sLaunchUrl.size()).trimmed();
        return sUrl.isEmpty() ? ForwardedCommand_t{} : ForwardedCommand_t{EKind::LaunchUrl, sUrl};
    }
    if (sText.endsWith(QLatin1String(".vrmanifest"), Qt::CaseInsensitive))
        return {EKind::Manifest, sText};
    return {};
}
