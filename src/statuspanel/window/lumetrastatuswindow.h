#pragma once

#include "statuspanel/window/istatusshowpopover.h"

#include <QFrame>
#include <QSystemTrayIcon>

class CQLumetraStatusMinimizeButton;
class CQLumetraStatusPinButton;
class CQVRStatusDismissableWarning;
class CQVRStatusPopover;
class QLabel;
class QMenu;
class QPushButton;

/// The status window's frame: the system's state, the button that carries the app's menu, and
/// the window's place, visibility and stacking, kept in the app's settings ("lumetrastatus/...").
/// Where a tray icon is, the window can hide into it; without one it stays on the desktop.
class CQLumetraStatusWindow : public QFrame, public IStatusShowPopover {
    Q_OBJECT
    /// The horizontal inset of the lines under the title, and the gap to the floating frames.
    Q_PROPERTY(int window_border_vertical MEMBER m_nWindowBorderVertical)
    Q_PROPERTY(int status_alert_distance MEMBER m_nStatusAlertDistance)

public:
    static constexpr const char* k_pchGeometryKey = "lumetrastatus/geometry";
    static constexpr const char* k_pchVisibleKey = "lumetrastatus/visible";

    explicit CQLumetraStatusWindow(QWidget* pParent = nullptr);
    ~CQLumetraStatusWindow() override;

    /// The app's one status window; null before it is made and after it is gone.
    static CQLumetraStatusWindow* Existing();

    /// The menu that the menu button opens; the tray icon's menu is the same one.
    void SetMainMenu(QMenu* pMenu);
    void SetMenuButtonText(const QString& sText);

    /// The window takes the tray icon's activations from now on; null hands the tray back.
    void SetSystemTrayIcon(QSystemTrayIcon* pTrayIcon);
    QSystemTrayIcon* GetSystemTrayIcon() const { return m_pTrayIcon; }

    /// On: a minimised window hides into the tray, else it shows. Off: a hidden window shows.
    void SetMinimizeToTray(bool bMinimizeToTray);
    bool IsMinimizeToTray() const { return m_bMinimizeToTray; }

    /// Keeps the window above the others, without activating it, unless a popup or modal
    /// widget is up, which would otherwise fall behind it. Only composited windows can be kept
    /// so; without composition the flag is kept for later and the window stays as it is.
    void SetAlwaysOnTop(bool bAlwaysOnTop);
    bool IsAlwaysOnTop() const { return m_bAlwaysOnTop; }
    /// Places it again as the flag says, as after a message box.
    void ReassertTopmost();

    /// The next show centres the window horizontally on the screen's available area.
    void SetCenterOnNextShow(bool bCenter) { m_bCenterOnNextShow = bCenter; }

    void RaiseAndActivate();

    /// Shows the app's system state in the state label, with the state's text, and gives the
    /// label one bool property per state ("Ready", "Connecting"...) that is true for this one,
    /// so that the style sheets can style it by state.
    void ShowDisplayState(int nState, const QString& sText);
    int GetDisplayState() const { return m_nDisplayState; }

    /// The popover over a device button, below the window when it has no room above; the
    /// docked views under the buttons stay uncovered.
    void ShowPopover(QWidget* pButton) override;
    void HidePopover() override;
    CQVRStatusPopover* GetPopover() const { return m_pPopover; }
    CQVRStatusDismissableWarning* GetDismissableWarning() const { return m_pDismissableWarning; }

    /// Shows the frames whose entries the window has, with header and arrow while the window
    /// itself is not on screen.
    void UpdateStatusFramesVisibility();

    QLabel* GetStateLabel() const { return m_pStateLabel; }
    QPushButton* GetMenuButton() const { return m_pMenuButton; }

public slots:
    void OnSystemTrayIconActivated(QSystemTrayIcon::ActivationReason eReason);
    /// Shows the window in its normal state, as a click on one of its floating frames asks.
    void RestoreWindow();
    /// The app's menu at the pointer, asked for from the window or one of its frames.
    void OnShowContextMenu(const QPoint& position);
    void OnMinimizeButtonClicked();
    /// When the app becomes the active one, its window and frames come to the front.
    void OnQtApplicationStateChanged(Qt::ApplicationState eState);
    /// After each status check: the popover follows the new state, and the floating frames.
    void OnStatusChecked();
    /// Which floating frames show, with what, and where.
    void OnUpdateStatusAlertAndDismissableWarning();

protected:
    void showEvent(QShowEvent* pEvent) override;
    void hideEvent(QHideEvent* pEvent) override;
    void changeEvent(QEvent* pEvent) override;
    void moveEvent(QMoveEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    void StoreGeometry() const;
    void PositionDismissableWarning();
    /// The states in which the window hides its controls, frames and popover.
    bool IsInHidingState() const;
    void CenterHorizontally();
    void ApplyStacking();

    QLabel* m_pStateLabel;
    QPushButton* m_pMenuButton;
    CQLumetraStatusPinButton* m_pPinButton;
    CQLumetraStatusMinimizeButton* m_pMinimizeButton;
    QSystemTrayIcon* m_pTrayIcon = nullptr;
    CQVRStatusPopover* m_pPopover;
    /// Without a parent, so that it floats beside the window; the window deletes it.
    CQVRStatusDismissableWarning* m_pDismissableWarning;
    int m_nWindowBorderVertical = 0;
    int m_nStatusAlertDistance = 0;
    bool m_bMinimizeToTray = false;
    bool m_bAlwaysOnTop = false;
    bool m_bCenterOnNextShow = false;
    int m_nDisplayState = 0;
};
