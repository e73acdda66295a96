#pragma once

#include <QFrame>

class QPoint;

/// What a floating frame's entry asks of the status window that owns it.
class IStatusEntryOwner {
public:
    /// Shows the window in its normal state.
    virtual void RestoreWindow() = 0;
    /// The app's menu, or a device button's, at that position of the screen.
    virtual void ShowContextMenuAt(const QPoint& screenPosition) = 0;

protected:
    ~IStatusEntryOwner() = default;
};

/// One entry of a floating status frame. A left click brings the status window back; a
/// right click opens its context menu.
class CQVRBaseStatusEntry : public QFrame {
    Q_OBJECT

public:
    /// Without a window, clicks do nothing.
    CQVRBaseStatusEntry(IStatusEntryOwner* pWindow, QWidget* pParent, Qt::WindowFlags flags = {});

signals:
    void SIG_LeftMouseClicked();

protected:
    void mousePressEvent(QMouseEvent* pEvent) override;

    IStatusEntryOwner* m_pWindow;
};
