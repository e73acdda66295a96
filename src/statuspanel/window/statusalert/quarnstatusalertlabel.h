#pragma once

#include <QColor>
#include <QLabel>

/// A line of a status alert entry. Its links go to the desktop's URL handler, so that
/// "statuspanel://" links reach the status app's commands; the style sheet gives their colour.
class CQQuarnStatusAlertLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QColor link_color MEMBER m_linkColor)

public:
    explicit CQQuarnStatusAlertLabel(QWidget* pParent);

    QColor GetLinkColor() const { return m_linkColor; }
    /// Shows the text as a link to the URL in the link colour. Both are shown as they are: no
    /// text or URL of a translation can add markup of its own.
    void SetLink(const QString& sText, const QString& sUrl);

private:
    QColor m_linkColor; ///< Invalid until the style sheet sets it.
};
