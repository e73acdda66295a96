#pragma once

#include <QLabel>
#include <QPixmap>
#include <QString>

/// A small picture that reacts to the mouse: while the pointer is over it, it shows its hover
/// picture with a pointing hand. A release over it announces its context text, but only while it
/// has a normal picture; one without pictures is inert.
class CQClickableIcon : public QLabel {
    Q_OBJECT
public:
    explicit CQClickableIcon(QWidget* pParent = nullptr);

    void SetPixmaps(const QPixmap& normal, const QPixmap& hover);
    void SetContext(const QString& sContext) { m_sContext = sContext; }
    const QString& GetContext() const { return m_sContext; }

signals:
    void SIG_Clicked(const QString& sContext);

protected:
    void enterEvent(QEnterEvent* pEvent) override;
    void leaveEvent(QEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;

private:
    void ShowPixmapForHover();

    QPixmap m_normal;
    QPixmap m_hover;
    QString m_sContext;
    bool m_bHovered = false;
};
