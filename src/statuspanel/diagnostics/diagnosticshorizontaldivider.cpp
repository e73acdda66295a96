#include "statuspanel/diagnostics/diagnosticshorizontaldivider.h"

#include <QPainter>

CQDiagnosticsHorizontalDivider::CQDiagnosticsHorizontalDivider(QWidget* pParent) : QFrame(pParent) {
    ensurePolished();
}

QSize CQDiagnosticsHorizontalDivider::sizeHint() const {
    const QMargins margins = contentsMargins();
    return {100, margins.top() + margins.bottom() + 2};
}

void CQDiagnosticsHorizontalDivider::paintEvent(QPaintEvent* pEvent) {
    QFrame::paintEvent(pEvent);
    const QMargins margins = contentsMargins();
    const int nRight = width() - margins.right();
    QPainter painter(this);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(m_upperLineColor);
    painter.drawLine(margins.left(), margins.top(), nRight, margins.top());
    painter.setPen(m_lowerLineColor);
    painter.drawLine(margins.left(), margins.top() + 1, nRight, margins.top() + 1);
}
