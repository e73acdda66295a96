#pragma once

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

/// A text of a dismissable warning; the style sheet gives its links their colour.
class CQVRDismissableWarningLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QColor link_color MEMBER m_linkColor)

public:
    explicit CQVRDismissableWarningLabel(QWidget* pParent) : QLabel(pParent) {
        setOpenExternalLinks(true);
    }

private:
    QColor m_linkColor;
};

/// A button of a dismissable warning that opens its URL, if it has one, when clicked.
class CQDismissableWarningPushButton : public QPushButton {
    Q_OBJECT

public:
    explicit CQDismissableWarningPushButton(QWidget* pParent);

    void SetUrl(const QString& sUrl) { m_sUrl = sUrl; }

public slots:
    void OnClicked(bool bChecked);

private:
    QString m_sUrl;
};

/// The row that holds a warning's two buttons.
class CQDismissableWarningButtonRow : public QFrame {
    Q_OBJECT

public:
    explicit CQDismissableWarningButtonRow(QWidget* pParent) : QFrame(pParent) {}
};
