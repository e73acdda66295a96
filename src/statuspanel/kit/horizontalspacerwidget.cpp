/*
 * An empty widget whose width is fixed once, from the scale at construction.
 */
#include "statuspanel/kit/horizontalspacerwidget.h"

#include "statuspanel/kit/appearance.h"

CQHorizontalSpacerWidget::CQHorizontalSpacerWidget(int nPixels, QWidget* pParent)
    : QWidget(pParent) {
    setContentsMargins(0, 0, 0, 0);
    setFixedWidth(ScaledPixels(nPixels));
}
