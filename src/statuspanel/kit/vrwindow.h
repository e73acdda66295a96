#pragma once

#include <QDialog>
#include <QPoint>

class CQVRWindowCloseButton;
class CQVRWindowTitleLabel;
class CQWindowTitleDivider;

/// Every dialog and tool window of the status app: frameless, with a title row, a close button
/// and a divider of its own, moved by dragging its body. Its whole look comes from the style sheet
/// by class and object names. Subclasses put their layout on ContentWidget().
class CQVRWindow : public QDialog {
    Q_OBJECT
public:
    explicit CQVRWindow(QWidget* pParent = nullptr);

    void SetTitle(const QString& sTitle);
    /// The title label, the close button and the divider together.
    void SetTitleBarVisible(bool bVisible);
    void SetCloseButtonVisible(bool bVisible);
    void SetEscapeClosesWindow(bool bCloses) { m_bEscapeClosesWindow = bCloses; }
    void SetStaysOnTop(bool bOnTop);

    QWidget* ContentWidget() const { return m_pContentWidget; }

public slots:
    void OnCloseButtonClicked();
    /// Restyles the whole application, when the desktop style sheet has changed.
    void OnDesktopStylesheetHasChanged();

protected:
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;

private:
    void RestoreForDrag(const QPoint& cursorInWindow, const QPoint& cursorGlobal);

    CQVRWindowTitleLabel* m_pTitleLabel;
    CQVRWindowCloseButton* m_pCloseButton;
    CQWindowTitleDivider* m_pDivider;
    QWidget* m_pContentWidget;
    QPoint m_dragOffset; ///< The cursor's global position minus the window's top left, in pixels.
    bool m_bDragging = false;
    bool m_bEscapeClosesWindow = true;
};
