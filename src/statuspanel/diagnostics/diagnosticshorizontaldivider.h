#pragma once

#include <QColor>
#include <QFrame>

/// Two lines across a window between two sections, one row apart, in the colours that the style
/// sheet gives as `upper_line_color` and `lower_line_color`.
class CQDiagnosticsHorizontalDivider : public QFrame {
    Q_OBJECT
    Q_PROPERTY(QColor upper_line_color MEMBER m_upperLineColor)
    Q_PROPERTY(QColor lower_line_color MEMBER m_lowerLineColor)
public:
    explicit CQDiagnosticsHorizontalDivider(QWidget* pParent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* pEvent) override;

private:
    QColor m_upperLineColor;
    QColor m_lowerLineColor;
};
