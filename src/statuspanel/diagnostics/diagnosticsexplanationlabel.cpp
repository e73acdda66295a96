#include "statuspanel/diagnostics/diagnosticsexplanationlabel.h"

CQDiagnosticsExplanationLabel::CQDiagnosticsExplanationLabel(QWidget* pParent) : QLabel(pParent) {
    setOpenExternalLinks(true);
    ensurePolished();
}
