#pragma once

#include "statuspanel/basestations/basestationtypes.h"
#include "statuspanel/window/istatusshowpopover.h"
#include "statuspanel/window/lumetrasystemstate.h"
#include "statuspanel/window/statuswindowwidgets/basestatusentry.h"
#include "tandril/handles.h"
#include "tandril/propertyids.h"

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QSystemTrayIcon>

#include <array>
#include <cstdint>

class CQHMDStatusButton;
class CQLumetraStatusButton;
class CQLumetraStatusButtonContainer;
class CQLumetraStatusCloseButton;
class CQLumetraStatusMinimizeButton;
class CQSystemStatusButton;
class CQVRStatusAlert;
class IStatusWindowHub;
class CQLumetraStatusPinButton;
class CQLumetraStatusWindowPerfGraphWidget;
class CQLumetraStatusWindowHeadsetViewWidget;
class CQVRStatusDismissableWarning;
class CQVRStatusPopover;
class QLabel;
class QMenu;
class QPushButton;
class QWindow;

/// The status window's frame: the system's state, the button that carries the app's menu, one
/// button for each device, and the window's place, visibility and stacking, kept in the app's
/// settings ("lumetrastatus/..."). On each status check every device gets a button: one of five
/// placeholders (headset, two controllers, two base stations) or one of its own after them. The
/// status alert and the dismissable warning float beside it. Where a tray icon is, the window can
/// hide into it; without one it stays on the desktop. GUI thread only.
class CQLumetraStatusWindow : public QFrame, public IStatusShowPopover, public IStatusEntryOwner {
    Q_OBJECT
    /// The horizontal inset of the lines under the title, and the gap to the floating frames.
    Q_PROPERTY(int window_border_vertical MEMBER m_nWindowBorderVertical)
    Q_PROPERTY(int status_alert_distance MEMBER m_nStatusAlertDistance)

public:
    static constexpr const char* k_pchGeometryKey = "lumetrastatus/geometry";
    static constexpr const char* k_pchVisibleKey = "lumetrastatus/visible";
    static constexpr int k_nDeviceSlots = 64;

    explicit CQLumetraStatusWindow(QWidget* pParent = nullptr);
    ~CQLumetraStatusWindow() override;

    /// The app's one status window; null before it is made and after it is gone.
    static CQLumetraStatusWindow* Existing();

    /// The app that owns the window, asked for its state and for what may show; null for none.
    void SetHub(IStatusWindowHub* pHub);

    /// The menu that the menu button opens; the tray icon's menu is the same one.
    void SetMainMenu(QMenu* pMenu);

    /// The window takes the tray icon's activations from now on; null hands the tray back.
    void SetSystemTrayIcon(QSystemTrayIcon* pTrayIcon);

    /// On: a minimised window hides into the tray, else it shows. Off: a hidden window shows.
    void SetMinimizeToTray(bool bMinimizeToTray);

    /// Keeps the window above the others, without activating it, unless a popup or modal
    /// widget is up, which would otherwise fall behind it. Only composited windows can be kept
    /// so; without composition the flag is kept for later and the window stays as it is.
    void SetAlwaysOnTop(bool bAlwaysOnTop);
    /// Places it again as the flag says, as after a message box.
    void ReassertTopmost();

    /// The next ShowInFront centres the window horizontally on the screen's available area.
    void SetCenterOnNextShow(bool bCenter) { m_bCenterOnNextShow = bCenter; }

    /// Puts it above the other windows, without taking the keyboard from the window that has it.
    void RaiseAndActivate();
    /// Shows it, unminimised, above the other windows and with the keyboard.
    void ShowInFront();

    /// Shows the app's system state in the state label, with the state's text, and gives the
    /// label one bool property per state ("Ready", "Connecting"...) that is true for this one,
    /// so that the style sheets can style it by state.
    void ShowDisplayState(int nState, const QString& sText);
    /// The state that the status line shows: the app's, or one of the pseudo states when no
    /// headset was ever seen, when first setup waits on room setup, or when the system is ready
    /// and no application holds the scene.
    int GetDisplayState() const;
    /// The status line anew, for the display state.
    void UpdateStatusLabel();
    /// The line under it: the application that holds the scene, or that starts or quits.
    void UpdateApplicationLabel();
    QLabel* GetApplicationLabel() const { return m_pApplicationLabel; }
    QLabel* GetBaseStationLabel() const { return m_pBaseStationLabel; }

    /// The buttons of that VR state that have a status error: the system's, then the devices'
    /// by index.
    QList<CQLumetraStatusButton*> CollectButtonsInState(int nVRState) const;
    /// Drops the buttons whose codes the user asked not to be told about.
    static void RemoveSuppressedButtons(QList<CQLumetraStatusButton*>& buttons);
    /// Forgets every device's button; the placeholders come first again.
    void ResetDeviceButtons();
    /// The device's button; null while none is bound to it.
    CQLumetraStatusButton* GetDeviceButton(int nIndex) const;
    CQLumetraStatusButtonContainer* GetButtonContainer() const { return m_pContainer; }
    /// Places the children by hand and sizes the window around them.
    void UpdateLayout();

    /// The performance graph under the device buttons.
    void SetPerfGraphVisible(bool bVisible);
    bool IsPerfGraphVisible() const;

    /// The popover over a device button, below the window when it has no room above; the
    /// docked views under the buttons stay uncovered.
    void ShowPopover(QWidget* pButton) override;
    void HidePopover() override;
    void ShowContextMenuAt(const QPoint& screenPosition) override;
    CQVRStatusPopover* GetPopover() const { return m_pPopover; }

    /// Shows the frames whose entries the window has, with header and arrow while the window
    /// itself is not on screen.
    void UpdateStatusFramesVisibility();

    /// The headset view docked under the device buttons; hidden until asked for.
    void SetHeadsetViewVisible(bool bVisible);
    /// Null after DestroyHeadsetView.
    CQLumetraStatusWindowHeadsetViewWidget* GetHeadsetView() const { return m_pHeadsetView; }
    void DestroyHeadsetView();

    QLabel* GetStateLabel() const { return m_pStateLabel; }
    QPushButton* GetMenuButton() const { return m_pMenuButton; }

public slots:
    void OnSystemTrayIconActivated(QSystemTrayIcon::ActivationReason eReason);
    /// Shows the window in its normal state, as a click on one of its floating frames asks.
    void RestoreWindow() override;
    /// The app's menu at the pointer, asked for from the window or one of its frames.
    void OnShowContextMenu(const QPoint& position);
    void OnMinimizeButtonClicked();
    void OnCloseButtonClicked();
    /// When the app becomes the active one, its window and frames come to the front.
    void OnQtApplicationStateChanged(Qt::ApplicationState eState);
    /// After each status check: the popover follows the new state, and the floating frames.
    void OnStatusChecked();
    /// Which floating frames show, with what, and where.
    void OnUpdateStatusAlertAndDismissableWarning();
    /// The app's new style sheet: every widget takes it, and the window its new sizes.
    void OnDesktopStylesheetHasChanged();
    /// The scene application, its focus or room setup changed: the application line follows.
    void OnApplicationStateHasChanged();

private slots:
    void OnShortcutActivated();
    /// The docked view's buttons: its own window, full screen, hidden.
    void OnUndockHeadsetViewClicked();
    void OnFullscreenHeadsetViewClicked();
    void OnCloseHeadsetViewClicked();
    /// While the base stations change power state, their line takes the application's place.
    void OnBaseStationPowerManagementStatusUpdate(EPowerManagementStatusUpdate_t eStatusUpdate);
    void OnBaseStationPowerManagementDone();
    void OnBaseStationPowerManagementDoneTimeout();
    /// The store's branch is known once the store client is connected.
    void OnQuarnConnectFinished(bool bSuccess);
    /// The first base station to be reported ends the start-up's wake message.
    void OnNewStatusObjectCreated(int nDeviceIndex);
    /// A device's button takes the pictures that its driver names once the device is active.
    void OnTrackedDeviceActivated(vr::TrackedDeviceIndex_t unDevice);
    /// A device that says it has a firmware update asks its status object again.
    void OnPropertyChanged(vr::TrackedDeviceIndex_t unDevice, vr::ETrackedDeviceProperty eProperty);

protected:
    void showEvent(QShowEvent* pEvent) override;
    void hideEvent(QHideEvent* pEvent) override;
    void changeEvent(QEvent* pEvent) override;
    void moveEvent(QMoveEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;
    void closeEvent(QCloseEvent* pEvent) override;
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    /// The status values whose change makes the system button read its state again.
    struct StatusSnapshot_t {
        int nVRState = -1;
        int nStateDetail = 0;
        int nStateCode = 0;
        int nChaperoneState = 1;
        int nFarspireEvent = 0;
        uint64_t ulDismissableWarnings = 0;

        bool operator==(const StatusSnapshot_t&) const = default;
    };

    void CreateDeviceButtons();
    /// The first update of a device's new button; false when none was bound.
    bool AssignDeviceButton(int nIndex, bool bChanged);
    bool BindPlaceholderButton(int nIndex, CQLumetraStatusButton* pButton, bool& bChanged);
    bool CreateDeviceButton(int nIndex, const QString& sText, int nDeviceClass, bool bChanged);
    void ShowExpectedPlaceholders();
    void SetWakingBaseStations(bool bWaking);
    /// The application line or the base stations' line, or neither while the controls hide.
    void UpdateBaseStationLabelVisibility();
    /// Sizes the buttons, sets them out in the row and the window around it.
    void LayOutButtons();
    void PositionStatusAlert();
    bool AreFramesHeld() const;
    CQLumetraStatusButton* ButtonAt(const QPoint& position) const;
    void StoreGeometry() const;
    void PositionDismissableWarning();
    /// The floating frames that show, placed anew against the window.
    void RepositionStatusFrames();
    /// The states in which the window hides its controls, frames and popover.
    bool IsInHidingState() const;
    void CenterHorizontally();
    void ApplyStacking();
    /// The size that the layout set, asked for again after the window system gave another.
    void ReassertLayoutSize();

    QLabel* m_pStateLabel;
    QLabel* m_pApplicationLabel;
    QLabel* m_pBaseStationLabel;
    bool m_bLabelsEnabled = true;
    bool m_bBaseStationMessageActive = false;
    bool m_bBaseStationSeen = false;
    QWidget* m_pUpperDivider;
    QPushButton* m_pMenuButton;
    CQLumetraStatusPinButton* m_pPinButton;
    CQLumetraStatusMinimizeButton* m_pMinimizeButton;
    CQLumetraStatusCloseButton* m_pCloseButton;
    QList<QObject*> m_shortcuts;
    CQLumetraStatusButtonContainer* m_pContainer;
    CQLumetraStatusWindowPerfGraphWidget* m_pPerfGraph;
    CQLumetraStatusWindowHeadsetViewWidget* m_pHeadsetView;
    /// Never shown: it takes part in the status checks for the whole system.
    CQSystemStatusButton* m_pSystemButton;
    CQHMDStatusButton* m_pHeadsetPlaceholder;
    std::array<CQLumetraStatusButton*, 2> m_controllerPlaceholders;
    std::array<CQLumetraStatusButton*, 2> m_baseStationPlaceholders;
    std::array<CQLumetraStatusButton*, k_nDeviceSlots> m_deviceButtons{};
    bool m_bButtonsAdded = false;
    StatusSnapshot_t m_snapshot;
    IStatusWindowHub* m_pHub = nullptr;
    /// Without a parent, so that it floats beside the window; the window deletes it.
    CQVRStatusAlert* m_pStatusAlert;
    QSystemTrayIcon* m_pTrayIcon = nullptr;
    CQVRStatusPopover* m_pPopover;
    /// Without a parent, so that it floats beside the window; the window deletes it.
    CQVRStatusDismissableWarning* m_pDismissableWarning;
    int m_nWindowBorderVertical = 0;
    int m_nStatusAlertDistance = 0;
    bool m_bMinimizeToTray = false;
    bool m_bAlwaysOnTop = false;
    bool m_bCenterOnNextShow = false;
    /// The platform window whose exposures repaint the window; a new one is watched at its show.
    QPointer<QWindow> m_pWatchedWindow;
    /// The app's system state as it was last shown.
    int m_nSystemState = 0;
    QString m_sSystemStateText;
};
