#pragma once

#include <QFrame>
#include <QTimer>

class CQVRStatusPopover;

/// The window that holds the popover and covers the device buttons under it, filled with a
/// colour of alpha 1, so that it gets the pointer without being seen. The popover closes when
/// the pointer leaves it.
///
/// That colour is invisible only where a compositing manager blends the window with what lies
/// below it; without one the screen shows the window's own pixels, a dark sheet over the buttons.
/// There the window is cut to the bubble, and where the cut leaves the pointer over the buttons
/// below, the pointer's position tells whether it is still within the detector.
class CQVRStatusPopoverHoverDetector : public QFrame {
    Q_OBJECT

public:
    explicit CQVRStatusPopoverHoverDetector(CQVRStatusPopover* pPopover, Qt::WindowFlags flags);

    /// What a pointer move at that screen position does: the device button there becomes the
    /// current one once the pointer is more than 4 pixels inside it.
    void OnPointerAt(const QPoint& globalPosition);
    /// Cuts the window down to that region of its own, or shows all of it for an empty one.
    void CutTo(const QRegion& shown);

protected:
    void contextMenuEvent(QContextMenuEvent* pEvent) override;
    void enterEvent(QEnterEvent* pEvent) override;
    void leaveEvent(QEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;
    void showEvent(QShowEvent* pEvent) override;
    void hideEvent(QHideEvent* pEvent) override;

private:
    /// The menu of the device button at that screen position, or else the window's own menu.
    void ShowContextMenuAt(const QPoint& globalPosition);
    bool IsCut() const { return !mask().isEmpty(); }
    bool IsOverWindow(const QPoint& globalPosition) const;
    void FollowPointer();
    void Close();

    CQVRStatusPopover* m_pPopover;
    bool m_bPointerInside = false;
    /// While cut, looks where the pointer is, since the parts cut away get no pointer events.
    QTimer m_pointerWatch;
};
