#pragma once

#include <QColor>
#include <QFrame>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QRegion>

class CQVRStatusPopoverEntry;
class CQVRStatusPopoverHoverDetector;
class QPainter;

/// The bubble that explains a device button's state and warnings, with an arrow that points at
/// the button. It lives in a nearly invisible hover detector that also covers the button row, so
/// that it stays while the pointer moves between button and bubble and follows it to another
/// button.
class CQVRStatusPopover : public QFrame {
    Q_OBJECT
    Q_PROPERTY(int status_popover_indent MEMBER m_nIndent)
    Q_PROPERTY(int status_entry_left MEMBER m_nEntryLeft)
    Q_PROPERTY(int status_entry_right MEMBER m_nEntryRight)
    Q_PROPERTY(QColor popover_border_color MEMBER m_borderColor)
    Q_PROPERTY(QColor popover_background_color MEMBER m_backgroundColor)

public:
    explicit CQVRStatusPopover(QWidget* pParent);

    /// Builds the entries for the button and places the bubble over the anchor window, above
    /// the button or, without room above, below the window; `nBottomReserve` pixels at the
    /// window's bottom stay uncovered.
    void ShowForButton(QWidget* pAnchorWindow, QWidget* pButton, int nBottomReserve);
    /// Builds and places it again for the same button, after a status check.
    void Reposition();
    /// Makes the button under the pointer the current one, as the hover detector asks.
    void SwitchToButton(QWidget* pButton);

    QWidget* GetAnchorWindow() const { return m_pAnchorWindow; }
    QWidget* GetCurrentButton() const { return m_pButton; }
    CQVRStatusPopoverHoverDetector* GetHoverDetector() const { return m_pHoverDetector; }
    const QList<CQVRStatusPopoverEntry*>& GetEntries() const { return m_entries; }
    bool IsArrowOnTop() const { return m_bArrowOnTop; }
    /// Forgets the anchor and the button, as a closed popover does.
    void Forget();

public slots:
    void Leave();

protected:
    void paintEvent(QPaintEvent* pEvent) override;

private:
    void RebuildEntries(int nWidth);
    void Place();
    void UpdateArrowTip();
    /// The outline with its arrow, filled, and the arrow's sides drawn again smooth.
    void PaintBubble(QPainter& painter) const;
    /// The pixels that the bubble paints, in its own coordinates.
    QRegion BubbleRegion() const;

    int m_nIndent = 10;
    int m_nEntryLeft = 0;
    int m_nEntryRight = 0;
    QColor m_borderColor{196, 196, 196, 255};
    QColor m_backgroundColor{38, 38, 38, 255};
    QList<CQVRStatusPopoverEntry*> m_entries;
    CQVRStatusPopoverHoverDetector* m_pHoverDetector;
    QPointer<QWidget> m_pAnchorWindow;
    int m_nBottomReserve = 0;
    /// In the anchor window's coordinates; only its x is used.
    QPoint m_arrowTip;
    QPointer<QWidget> m_pButton;
    bool m_bArrowOnTop = false;
    /// Without a compositing manager the hover detector shows only the bubble.
    bool m_bCutToBubble = false;
    int m_nArrowHeight = 10;
    int m_nArrowHalfWidth = 6;
};
