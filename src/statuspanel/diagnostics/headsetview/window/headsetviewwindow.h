#pragma once

#include "statuspanel/kit/vrwindow.h"

#include <QPushButton>

#include <array>

class CQHeadsetViewWidget;
class CQLumetraHeadsetViewWindowNotice;
class CQLumetraStatusMenuButton;
class QAction;
class QMenu;
class QSettings;

class CQLumetraHeadsetViewWindowDockButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(bool highDPI READ IsHighDpi)

public:
    explicit CQLumetraHeadsetViewWindowDockButton(QWidget* pParent) : QPushButton(pParent) {}
    static bool IsHighDpi();
};

class CQLumetraHeadsetViewWindowFullscreenButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(bool highDPI READ IsHighDpi)

public:
    explicit CQLumetraHeadsetViewWindowFullscreenButton(QWidget* pParent) : QPushButton(pParent) {}
    static bool IsHighDpi() { return CQLumetraHeadsetViewWindowDockButton::IsHighDpi(); }
};

/// The headset view in a window of its own, with a top bar (the eye-mode menu, dock and full
/// screen) over the mirror. It only asks: the status app's core decides where the view shows and
/// calls SetFullscreen. In full screen the top bar hides and a notice fades in over the picture to
/// say which key leaves. Its place and size are kept in the app's settings, while windowed.
class CQHeadsetViewWindow : public CQVRWindow {
    Q_OBJECT

public:
    explicit CQHeadsetViewWindow(QWidget* pParent = nullptr);

    void SetFullscreen(bool bFullscreen);
    bool IsFullscreen() const { return m_bFullscreen; }

    void RestoreGeometry(QSettings& settings);
    void SaveGeometry(QSettings& settings) const;

    CQHeadsetViewWidget* GetHeadsetView() const { return m_pHeadsetView; }

signals:
    void SIG_ShouldDock();
    void SIG_ShouldEnterFullscreen();
    void SIG_ShouldExitFullscreen();

public slots:
    void OnAboutToShowMenu();
    void OnShowContextMenu(const QPoint& pos);
    void ToggleFullScreen();
    static void OpenDebugCommands();

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* pEvent) override;
    void reject() override;
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    static constexpr int k_nEyeModes = 5;

    void BuildLayout();

    QMenu* m_pMenu = nullptr;
    CQLumetraStatusMenuButton* m_pMenuButton = nullptr;
    CQLumetraHeadsetViewWindowDockButton* m_pDockButton = nullptr;
    CQLumetraHeadsetViewWindowFullscreenButton* m_pFullscreenButton = nullptr;
    /// By eye mode: left, right, both, both with the left or the right eye dominant.
    std::array<QAction*, k_nEyeModes> m_eyeModeActions{};
    QAction* m_pDebugAction = nullptr;
    QWidget* m_pTopBar = nullptr;
    CQHeadsetViewWidget* m_pHeadsetView = nullptr;
    CQLumetraHeadsetViewWindowNotice* m_pNotice = nullptr;
    bool m_bFullscreen = false;
};
