/*
 * Sends the label's link clicks through the diagnostics link check and polishes the style while
 * constructing.
 */
#include "statuspanel/diagnostics/diagnosticsexplanationlabel.h"

#include "statuspanel/diagnostics/diagnosticslinks.h"

CQDiagnosticsExplanationLabel::CQDiagnosticsExplanationLabel(QWidget* pParent) : QLabel(pParent) {
    RouteDiagnosticsLinks(this);
    ensurePolished();
}
