/*
 * Draws a two-pixel line across the widget in two colours that the style sheet sets, and asks the
 * layout for just enough height to hold it.
 */
#include "statuspanel/window/statuswindowwidgets/horizontaldivider.h"

#include <QPainter>

CQLumetraStatusHorizontalDivider::CQLumetraStatusHorizontalDivider(QWidget* pParent)
    : QFrame(pParent) {
    // Polishes at once, so that the style sheet's colours are in place when the constructor
    // returns.
    ensurePolished();
}

QSize CQLumetraStatusHorizontalDivider::sizeHint() const {
    const QMargins margins = contentsMargins();
    // The 2 is the pair of lines: margins of 3 above and below give a height of 8.
    return {100, margins.top() + margins.bottom() + 2};
}

void CQLumetraStatusHorizontalDivider::paintEvent(QPaintEvent* pEvent) {
    QFrame::paintEvent(pEvent);
    const QMargins margins = contentsMargins();
    const int nLeft = InsetByMargins() ? margins.left() : 0;
    const int nRight = InsetByMargins() ? width() - margins.right() : width();
    const int nTop = margins.top();
    QPainter painter(this);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(m_upperLineColor);
    painter.drawLine(nLeft, nTop, nRight, nTop);
    painter.setPen(m_lowerLineColor);
    painter.drawLine(nLeft, nTop + 1, nRight, nTop + 1);
}
