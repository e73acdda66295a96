#pragma once

#include <QFrame>

/// One entry of a floating status frame. A left click brings the status window back; a
/// right click opens its context menu.
class CQVRBaseStatusEntry : public QFrame {
    Q_OBJECT

public:
    /// The window must have the slots RestoreWindow() and OnShowContextMenu(QPoint).
    CQVRBaseStatusEntry(QObject* pWindow, QWidget* pParent, Qt::WindowFlags flags = {});

signals:
    void SIG_LeftMouseClicked();

protected:
    void mousePressEvent(QMouseEvent* pEvent) override;

    QObject* m_pWindow;
};
