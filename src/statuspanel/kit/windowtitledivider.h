#pragma once

#include <QColor>
#include <QFrame>

/// The two lines under a window's title row, in colours that the style sheet sets as properties
/// ("qproperty-upper_line_color"); until then they are drawn in the default colour.
class CQWindowTitleDivider : public QFrame {
    Q_OBJECT
    Q_PROPERTY(QColor upper_line_color MEMBER m_upperLineColor)
    Q_PROPERTY(QColor lower_line_color MEMBER m_lowerLineColor)
public:
    using QFrame::QFrame;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* pEvent) override;

private:
    QColor m_upperLineColor;
    QColor m_lowerLineColor;
};
