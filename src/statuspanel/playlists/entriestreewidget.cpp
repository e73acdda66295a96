#include "statuspanel/playlists/entriestreewidget.h"

#include <QDropEvent>

CQEntriesTreeWidget::CQEntriesTreeWidget(QWidget* pParent) : QTreeWidget(pParent) {}

int CQEntriesTreeWidget::DropRow(const QPoint& position) const {
    QTreeWidgetItem* pTarget = itemAt(position);
    if (!pTarget)
        return topLevelItemCount();
    const int nRow = indexOfTopLevelItem(pTarget);
    const QRect rect = visualItemRect(pTarget);
    return position.y() < rect.center().y() ? nRow : nRow + 1;
}

void CQEntriesTreeWidget::dropEvent(QDropEvent* pEvent) {
    QTreeWidgetItem* pMoved = currentItem();
    const QList<QTreeWidgetItem*> selection = selectedItems();
    if (!selection.isEmpty())
        pMoved = selection.first();
    if (!pMoved) {
        pEvent->ignore();
        return;
    }
    // The row is moved here rather than by the view's own drop, and the drag is told that
    // nothing moved: a drag that reports a move has the view delete the dragged row after it.
    const int nFrom = indexOfTopLevelItem(pMoved);
    int nTo = DropRow(pEvent->position().toPoint());
    if (nTo > nFrom)
        --nTo;
    pEvent->setDropAction(Qt::IgnoreAction);
    pEvent->accept();
    if (nTo == nFrom)
        return;

    QList<int> previousIndices;
    for (int nRow = 0; nRow < topLevelItemCount(); ++nRow)
        previousIndices.append(topLevelItem(nRow)->data(0, Qt::UserRole).toInt());
    previousIndices.move(nFrom, nTo);

    {
        const QSignalBlocker block(this);
        takeTopLevelItem(nFrom);
        insertTopLevelItem(nTo, pMoved);
        for (int nRow = 0; nRow < topLevelItemCount(); ++nRow)
            topLevelItem(nRow)->setData(0, Qt::UserRole, nRow);
        setCurrentItem(pMoved);
        pMoved->setSelected(true);
    }
    emit SIG_RowsReordered(previousIndices);
}
