#pragma once

#include <QTextBrowser>

/// A text view of the report window. Ctrl and the wheel zoom it (forward makes the text smaller),
/// and the chosen size is kept for every view and the next window.
class CQVRSystemReportTextBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit CQVRSystemReportTextBrowser(QWidget* pParent = nullptr);

    /// Tab stops of 40 spaces in the current font.
    static void SetTabStops(QTextEdit& view);

signals:
    void SIG_ZoomHappened(QTextEdit* pBrowser);

protected:
    void wheelEvent(QWheelEvent* pEvent) override;
};
