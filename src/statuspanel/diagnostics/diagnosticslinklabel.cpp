#include "statuspanel/diagnostics/diagnosticslinklabel.h"

CQDiagnosticsLinkLabel::CQDiagnosticsLinkLabel(QWidget* pParent) : QLabel(pParent) {
    setOpenExternalLinks(true);
    setTextFormat(Qt::RichText);
    ensurePolished();
}

void CQDiagnosticsLinkLabel::SetLink(const QString& sText, const QString& sTarget) {
    ensurePolished();
    setText(QStringLiteral("<a style ='color: rgb(%3,%4,%5);' href='%2'>%1</a>")
                .arg(sText.toHtmlEscaped(), sTarget.toHtmlEscaped())
                .arg(m_linkColor.red())
                .arg(m_linkColor.green())
                .arg(m_linkColor.blue()));
}
