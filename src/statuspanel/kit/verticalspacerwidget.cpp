/*
 * Builds an empty widget that takes up scaled vertical room in a layout.
 */
#include "statuspanel/kit/verticalspacerwidget.h"

#include "statuspanel/kit/appearance.h"

CQVerticalSpacerWidget::CQVerticalSpacerWidget(int nPixels, QWidget* pParent) : QWidget(pParent) {
    setContentsMargins(0, 0, 0, 0);
    setFixedHeight(ScaledPixels(nPixels));
}
