#pragma once

#include <QColor>
#include <QComboBox>
#include <QStyledItemDelegate>

/// The combo box of the status app's forms: the mouse wheel changes its selection only once it
/// has focus, and separators are lines in the style sheet's `separator_color`.
class CQVRComboBox : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(QColor separator_color MEMBER m_separatorColor)
public:
    explicit CQVRComboBox(QWidget* pParent = nullptr);

    QColor GetSeparatorColor() const { return m_separatorColor; }

protected:
    bool eventFilter(QObject* pObject, QEvent* pEvent) override;

private:
    QColor m_separatorColor{100, 100, 100};
};
