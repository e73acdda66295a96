#pragma once

#include <QColor>
#include <QFrame>

/// A two-tone line between the status window's rows: one pixel of each colour, from the style
/// sheet, at the top contents margin.
class CQLumetraStatusHorizontalDivider : public QFrame {
    Q_OBJECT
    Q_PROPERTY(QColor upper_line_color MEMBER m_upperLineColor)
    Q_PROPERTY(QColor lower_line_color MEMBER m_lowerLineColor)

public:
    explicit CQLumetraStatusHorizontalDivider(QWidget* pParent);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    /// Whether the lines stop at the left and right contents margins rather than the edges.
    virtual bool InsetByMargins() const { return false; }

private:
    QColor m_upperLineColor;
    QColor m_lowerLineColor;
};
