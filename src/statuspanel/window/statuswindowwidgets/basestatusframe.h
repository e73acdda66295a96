#pragma once

#include <QFrame>
#include <QList>
#include <QPixmap>

class CQVRBaseStatusEntry;
class QLabel;
class QVBoxLayout;

/// A floating frame beside the status window (the status alert, the dismissable warning): its
/// entries in a column, and while the window is hidden, a header and an arrow that points at
/// the tray. It shows exactly while it has entries.
class CQVRBaseStatusFrame : public QFrame {
    Q_OBJECT

public:
    explicit CQVRBaseStatusFrame(QWidget* pParent = nullptr);
    ~CQVRBaseStatusFrame() override;

    /// The status window that the frames stand beside; while it is minimised the user may
    /// want them hidden.
    static void SetStatusWindow(QWidget* pWindow);

    /// The width of the emptied frame.
    virtual float GetFrameWidth() const = 0;

    /// Deletes every entry, later when asked from inside one of them (see DeleteEntriesLater).
    void ClearEntries();
    bool HasEntries() const { return !m_entries.isEmpty(); }
    const QList<CQVRBaseStatusEntry*>& GetEntries() const { return m_entries; }

    /// Shows the frame with its entries; the header and the arrow only while the status window
    /// is not on screen and, for the arrow, a task bar takes room on the frame's screen.
    void UpdateVisibility(bool bWindowVisible);
    void SetStaysOnTop(bool bOn, bool bWindowVisible);

    QRect GetArrowGeometry() const;
    void MoveArrow(const QPoint& position);
    void SetArrowAngle(float flDegrees);

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void AddEntry(CQVRBaseStatusEntry* pEntry, int nStretch);

private:
    QLabel* m_pArrowWindow;
    QLabel* m_pHeaderIcon;
    QVBoxLayout* m_pLayout;
    QList<CQVRBaseStatusEntry*> m_entries;
    QPixmap m_arrow;
};
