/*
 * Applies the style sheet to the divider during construction, not at first show.
 */
#include "statuspanel/diagnostics/diagnosticshorizontaldivider.h"

CQDiagnosticsHorizontalDivider::CQDiagnosticsHorizontalDivider(QWidget* pParent)
    : CQWindowTitleDivider(pParent) {
    ensurePolished();
}
