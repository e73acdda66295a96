#pragma once

#include <QColor>
#include <QLabel>

/// A label that shows one link in the colour that the style sheet gives as `link_color`.
/// Web links and the status app's commands open in the desktop's handler, nothing else; the
/// windows that act on a link themselves take linkActivated.
class CQDiagnosticsLinkLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QColor link_color MEMBER m_linkColor)
public:
    explicit CQDiagnosticsLinkLabel(QWidget* pParent = nullptr);

    /// The text as a link to the target; the text is escaped, the target quoted.
    void SetLink(const QString& sText, const QString& sTarget);
    QColor GetLinkColor() const { return m_linkColor; }

private:
    /// Invalid until the style sheet sets it.
    QColor m_linkColor;
};
