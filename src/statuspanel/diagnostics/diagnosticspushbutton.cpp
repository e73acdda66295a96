/*
 * Connects the button's own click to a slot that passes the stored URL to the diagnostics link
 * check; an empty URL opens nothing.
 */
#include "statuspanel/diagnostics/diagnosticspushbutton.h"

#include "statuspanel/diagnostics/diagnosticslinks.h"

CQDiagnosticsPushButton::CQDiagnosticsPushButton(QWidget* pParent) : QPushButton(pParent) {
    connect(this, &QPushButton::clicked, this, &CQDiagnosticsPushButton::OnClicked);
}

void CQDiagnosticsPushButton::OnClicked(bool) {
    if (!m_sUrl.isEmpty())
        OpenDiagnosticsLink(m_sUrl);
}
