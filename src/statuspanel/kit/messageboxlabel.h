#pragma once

#include <QColor>
#include <QLabel>

/// A message box's text. Links in it open in the desktop's browser, in the colour that the style
/// sheet gives as `link_color`.
class CQMessageBoxLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QColor link_color MEMBER m_linkColor)
public:
    explicit CQMessageBoxLabel(QWidget* pParent = nullptr);

    QColor GetLinkColor() const { return m_linkColor; }

private:
    QColor m_linkColor;
};
