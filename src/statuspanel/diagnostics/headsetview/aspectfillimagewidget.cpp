/*
 * Paints a pixmap enlarged or shrunk to cover the widget, scaling from the original each time so
 * that repeated resizing loses no quality.
 */
#include "statuspanel/diagnostics/headsetview/aspectfillimagewidget.h"

#include <QPainter>

CQAspectFillImageWidget::CQAspectFillImageWidget(const QPixmap& pixmap, QWidget* pParent)
    : QWidget(pParent), m_pixmap(pixmap) {}

void CQAspectFillImageWidget::paintEvent(QPaintEvent*) {
    if (m_pixmap.isNull())
        return;
    const QPixmap scaled =
        m_pixmap.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::FastTransformation);
    const QRect bounds = rect();
    QRect target = scaled.rect();
    // A 100×100 picture in a 200×100 widget becomes 200×200 and is drawn from (0, -50).
    target.moveCenter(
        QPoint((bounds.left() + bounds.right()) / 2, (bounds.top() + bounds.bottom()) / 2));
    QPainter(this).drawPixmap(target.topLeft(), scaled);
}
