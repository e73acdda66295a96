/*
 * Routes link clicks through the diagnostics link check and applies the style while constructing.
 */
#include "statuspanel/diagnostics/diagnosticsheaderlabel.h"

#include "statuspanel/diagnostics/diagnosticslinks.h"

CQDiagnosticsHeaderLabel::CQDiagnosticsHeaderLabel(QWidget* pParent) : QLabel(pParent) {
    RouteDiagnosticsLinks(this);
    ensurePolished();
}
