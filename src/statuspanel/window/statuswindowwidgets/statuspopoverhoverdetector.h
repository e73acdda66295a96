#pragma once

#include <QFrame>

class CQVRStatusPopover;

/// The window that holds the popover and covers the device buttons under it, filled with a
/// colour of alpha 1, so that it gets the pointer without being seen. The popover closes when
/// the pointer leaves it.
class CQVRStatusPopoverHoverDetector : public QFrame {
    Q_OBJECT

public:
    explicit CQVRStatusPopoverHoverDetector(CQVRStatusPopover* pPopover, Qt::WindowFlags flags);

    bool IsPointerInside() const { return m_bPointerInside; }
    /// What a pointer move at that screen position does: the device button there becomes the
    /// current one once the pointer is more than 4 pixels inside it.
    void OnPointerAt(const QPoint& globalPosition);

protected:
    void contextMenuEvent(QContextMenuEvent* pEvent) override;
    void enterEvent(QEnterEvent* pEvent) override;
    void leaveEvent(QEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;

private:
    /// The menu of the device button at that screen position, or else the window's own menu.
    void ShowContextMenuAt(const QPoint& globalPosition);

    CQVRStatusPopover* m_pPopover;
    bool m_bPointerInside = false;
};
