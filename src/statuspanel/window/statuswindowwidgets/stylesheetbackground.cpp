/*
 * Draws a widget through its style with a painter of its own, so it runs inside paintEvent while
 * no other painter is active.
 */
#include "statuspanel/window/statuswindowwidgets/stylesheetbackground.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>

void PaintStyleSheetBackground(QWidget* pWidget) {
    QStyleOption option;
    option.initFrom(pWidget);
    QPainter painter(pWidget);
    pWidget->style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, pWidget);
    pWidget->style()->drawPrimitive(QStyle::PE_FrameWindow, &option, &painter, pWidget);
}
