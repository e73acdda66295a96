#include "statuspanel/diagnostics/diagnosticshorizontaldivider.h"

CQDiagnosticsHorizontalDivider::CQDiagnosticsHorizontalDivider(QWidget* pParent) : QFrame(pParent) {
    setFrameShape(QFrame::HLine);
    setFrameShadow(QFrame::Plain);
}
