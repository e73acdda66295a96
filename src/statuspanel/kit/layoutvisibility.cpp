/*
 * Walks the layout tree depth first, descending into nested layouts and switching the widgets it
 * meets; spacers are neither, so they are passed over.
 */
#include "statuspanel/kit/layoutvisibility.h"

#include <QLayout>
#include <QWidget>

void SetLayoutWidgetsVisible(QLayout* pLayout, bool bVisible) {
    if (!pLayout)
        return;
    for (int nItem = 0; nItem < pLayout->count(); ++nItem) {
        QLayoutItem* pItem = pLayout->itemAt(nItem);
        if (QLayout* pNested = pItem->layout())
            SetLayoutWidgetsVisible(pNested, bVisible);
        else if (QWidget* pWidget = pItem->widget())
            pWidget->setVisible(bVisible);
    }
}
