#pragma once

#include <QStyledItemDelegate>

/// Draws a separator item as one line across its middle, 2 pixels high.
class QVRComboBoxDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* pPainter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    static bool IsSeparator(const QModelIndex& index);
};
