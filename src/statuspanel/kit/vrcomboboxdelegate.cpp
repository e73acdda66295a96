/*
 * Paints and measures combo box items, treating separators apart and leaving the others to
 * QStyledItemDelegate.
 */
#include "statuspanel/kit/vrcomboboxdelegate.h"

#include "statuspanel/kit/vrcombobox.h"

#include <QPainter>

bool QVRComboBoxDelegate::IsSeparator(const QModelIndex& index) {
    // QComboBox::insertSeparator marks its items with this text in this role.
    return index.data(Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator");
}

void QVRComboBoxDelegate::paint(QPainter* pPainter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    if (!IsSeparator(index)) {
        QStyledItemDelegate::paint(pPainter, option, index);
        return;
    }
    // The colour comes from the box given as parent; under another parent the line is grey.
    const auto* pBox = qobject_cast<const CQVRComboBox*>(parent());
    const QColor color = pBox ? pBox->GetSeparatorColor() : QColor(100, 100, 100);
    const QRect& rect = option.rect;
    // A 2 pixel row from top 10 has bottom 11, so the line lies at 10.
    const int nMiddle = (rect.top() + rect.bottom()) / 2;
    pPainter->save();
    pPainter->setPen(color);
    pPainter->drawLine(rect.left(), nMiddle, rect.right(), nMiddle);
    pPainter->restore();
}

QSize QVRComboBoxDelegate::sizeHint(const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    if (IsSeparator(index))
        return {0, 2};
    return QStyledItemDelegate::sizeHint(option, index);
}
