#include "statuspanel/diagnostics/diagnosticslinklabel.h"

#include "statuspanel/diagnostics/diagnosticslinks.h"

CQDiagnosticsLinkLabel::CQDiagnosticsLinkLabel(QWidget* pParent) : QLabel(pParent) {
    RouteDiagnosticsLinks(this);
    setTextFormat(Qt::RichText);
    ensurePolished();
}

namespace {

/// The target within the attribute's single quotes: a quote of its own would end the attribute
/// early and let the rest of the text become markup.
QString QuotedTarget(const QString& sTarget) {
    return sTarget.toHtmlEscaped().replace(QLatin1Char('\''), QLatin1String("&#39;"));
}

} // namespace

void CQDiagnosticsLinkLabel::SetLink(const QString& sText, const QString& sTarget) {
    ensurePolished();
    setText(QStringLiteral("<a style ='color: rgb(%3,%4,%5);' href='%2'>%1</a>")
                .arg(sText.toHtmlEscaped(), QuotedTarget(sTarget))
                .arg(m_linkColor.red())
                .arg(m_linkColor.green())
                .arg(m_linkColor.blue()));
}
