#pragma once

#include <QPixmap>
#include <QWidget>

/// Shows a picture scaled to cover the whole widget, centred, the overflow cut off.
class CQAspectFillImageWidget : public QWidget {
    Q_OBJECT

public:
    CQAspectFillImageWidget(const QPixmap& pixmap, QWidget* pParent);

protected:
    void paintEvent(QPaintEvent* pEvent) override;

private:
    QPixmap m_pixmap;
};
