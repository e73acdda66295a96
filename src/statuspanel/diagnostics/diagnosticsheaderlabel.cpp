#include "statuspanel/diagnostics/diagnosticsheaderlabel.h"

CQDiagnosticsHeaderLabel::CQDiagnosticsHeaderLabel(QWidget* pParent) : QLabel(pParent) {
    setOpenExternalLinks(true);
    ensurePolished();
}
