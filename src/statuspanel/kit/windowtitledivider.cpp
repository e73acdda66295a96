/*
 * Draws two one-pixel lines, one directly below the other, at the top of the contents area and
 * between its side margins.
 */
#include "statuspanel/kit/windowtitledivider.h"

#include <QPainter>

namespace {
constexpr int k_nHintWidth = 100;
constexpr int k_nLinesHeight = 2;
} // namespace

// Margins of 3 above and 3 below give a height of 8. `k_nLinesHeight` has to match the number of
// lines that `paintEvent` draws.
QSize CQWindowTitleDivider::sizeHint() const {
    const QMargins margins = contentsMargins();
    return {k_nHintWidth, margins.top() + margins.bottom() + k_nLinesHeight};
}

void CQWindowTitleDivider::paintEvent(QPaintEvent* pEvent) {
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
