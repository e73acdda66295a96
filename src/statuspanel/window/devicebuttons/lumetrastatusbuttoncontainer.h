#pragma once

#include <QFrame>
#include <QList>

class QWidget;

/// Sets its buttons out in rows of seven, each centred in its column with the spacer on its right.
/// A button that is shown, hidden or resized after a layout, or whose picture asks for another
/// size (an animation's first frame), sets the buttons out again on the next turn of the event
/// loop. GUI thread only.
class CQLumetraStatusButtonContainer : public QFrame {
    Q_OBJECT
    Q_PROPERTY(int spacer_width MEMBER m_nSpacerWidth)

public:
    static constexpr int k_nColumns = 7;

    explicit CQLumetraStatusButtonContainer(QWidget* pParent = nullptr);

    void AddButton(QWidget* pButton);
    /// Sizes each button to its picture where it names a size, and sets them out.
    void UpdateLayout();
    /// Takes the buttons out without deleting them.
    void ClearButtons();
    const QList<QWidget*>& GetButtons() const { return m_buttons; }

signals:
    /// The buttons were set out again by themselves; the container may have changed its size.
    void SIG_LayoutChanged();

protected:
    bool event(QEvent* pEvent) override;
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    void RequestLayout();
    void OnLayoutRequested();

    QList<QWidget*> m_buttons;
    bool m_bLayoutRequested = false;
    /// Set by the style sheet.
    int m_nSpacerWidth = 0;
};
