#pragma once

#include <QPushButton>
#include <QWidget>

class CQHeadsetViewWidget;

/// The status window's buttons over its docked headset view. Style-sheet rules pick larger
/// images by `highDPI`.
class CQLumetraHeadsetViewWidgetCloseButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(bool highDPI READ IsHighDpi)

public:
    explicit CQLumetraHeadsetViewWidgetCloseButton(QWidget* pParent) : QPushButton(pParent) {}
    static bool IsHighDpi();
};

class CQLumetraHeadsetViewWidgetUndockButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(bool highDPI READ IsHighDpi)

public:
    explicit CQLumetraHeadsetViewWidgetUndockButton(QWidget* pParent) : QPushButton(pParent) {}
    static bool IsHighDpi() { return CQLumetraHeadsetViewWidgetCloseButton::IsHighDpi(); }
};

class CQLumetraHeadsetViewWidgetFullscreenButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(bool highDPI READ IsHighDpi)

public:
    explicit CQLumetraHeadsetViewWidgetFullscreenButton(QWidget* pParent) : QPushButton(pParent) {}
    static bool IsHighDpi() { return CQLumetraHeadsetViewWidgetCloseButton::IsHighDpi(); }
};

/// The headset view docked in the status window: the mirror, with the idle picture while there
/// is none, and in its top right corner the buttons that hide it, put it into its own window or
/// make it full screen. A double click also puts it into its own window.
class CQLumetraStatusWindowHeadsetViewWidget : public QWidget {
    Q_OBJECT

public:
    explicit CQLumetraStatusWindowHeadsetViewWidget(QWidget* pParent);

    CQHeadsetViewWidget* GetView() const { return m_pView; }

signals:
    void SIG_CloseHeadsetViewClicked();
    void SIG_UndockHeadsetViewClicked();
    void SIG_FullscreenHeadsetViewClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent* pEvent) override;

private:
    CQHeadsetViewWidget* m_pView;
};
