#pragma once

#include "statuspanel/window/statusicons/statusicondisplay.h"
#include "statuspanel/window/statuswindowwidgets/statuspopoverbutton.h"

#include <QLabel>
#include <QMap>

#include <cstdint>

class CQLumetraStatusIcon;
class CQVRTrackedObjectStatus;
class IStatusShowPopover;
class QMenu;
class QMovie;

/// One device's button in the status window: the icon of the state it displays, the popover on
/// hover, a context menu of the device's actions. The state is the device's own, refined by its
/// activity level (standby), its battery and its warnings. GUI thread only.
class CQLumetraStatusButton : public QLabel, public IStatusPopoverButton {
    Q_OBJECT

public:
    /// The state icon with the standby alert's after them, by their property ids.
    static constexpr int k_nFirstStateIconProperty = 5001;
    static constexpr int k_nStandbyAlertIconProperty = 5009;
    static constexpr float k_flLowBattery = 0.15f;

    /// The hover listener may be null; the class is that of a device (1 to 4), 0 for the system.
    CQLumetraStatusButton(QWidget* pParent, IStatusShowPopover* pHoverListener, int nDeviceClass);
    ~CQLumetraStatusButton() override;

    // The state that this shows and the codes behind it.
    virtual int GetState() const { return m_nDisplayedState; }
    virtual int GetStatusError() const;
    virtual int GetInitError() const;
    virtual uint64_t GetWarnings() const;
    virtual int GetDeviceClass() const;
    virtual int GetHmdTrackingStyle() const;
    /// -1 shows the displayed state.
    virtual void ShowStateIcon(int nState);
    /// Reads the device's state anew; true when the shown state changed or must be shown again.
    virtual bool UpdateState(bool bChanged, bool bForce);
    virtual bool IsBatteryLow() const;
    QMenu* BuildContextMenu() override;
    /// What the popover says of this button's device, read now.
    PopoverSubject_t GetPopoverSubject() const override;
    /// One button fewer shows the animation.
    virtual void ReleaseMovie(QMovie* pMovie);

    void SetTrackedDeviceIndex(int nIndex) { m_nTrackedDeviceIndex = nIndex; }
    int GetTrackedDeviceIndex() const { return m_nTrackedDeviceIndex; }
    /// Stores the state only; ShowStateIcon(-1) shows it.
    void SetDisplayedState(int nState) { m_nDisplayedState = nState; }
    /// Null for no device, or one without a status object.
    CQVRTrackedObjectStatus* GetTrackedObjectStatus() const;
    int GetEffectiveDeviceClass() const;
    bool SetState(int nState, bool bChanged, bool bForce);

    /// The icons that the device's driver names for each state; for a new device index.
    void LoadIcons();
    void LoadPlaceholderIcon(int nDeviceClass, int nHand);

    QSize sizeHint() const override;

public slots:
    void OnHideDisplayMirror();
    void OnShowDisplayMirror();
    void OnUpdateFirmware();
    void OnIdentifyController();
    void OnPairController();
    void OnCalibrateController();
    void OnPowerOffController();
    void OnIdentifyBaseStation();
    void OnShowManageTrackers();

protected:
    void showEvent(QShowEvent* pEvent) override;
    void enterEvent(QEnterEvent* pEvent) override;

    /// The device's activity level through the runtime; -1 without it.
    int ReadActivityLevel() const;
    /// The standby flag follows the warnings of a button in standby.
    void UpdateStandbyAlert();

    QMap<int, CQLumetraStatusIcon*> m_icons;
    CQLumetraStatusIcon* m_pPlaceholderIcon = nullptr;
    CQLumetraStatusIcon* m_pStandbyAlertIcon = nullptr;
    bool m_bStandbyAlert = false;
    /// The animation shown now, among the others' users.
    CStatusIconDisplay m_display;
    IStatusShowPopover* m_pHoverListener;
    int m_nDisplayedState = -1;
    int m_nLastSystemState = -1;
    int m_nTrackedDeviceIndex = -1;
    int m_nDeviceClass;
    int m_nLastActivityLevel = -1;
    QMenu* m_pContextMenu;

private:
    CQLumetraStatusIcon* LoadStateIcon(int nProperty) const;
    void AddHeadsetActions();
    void AddControllerActions(bool bTracker);
    void AddBaseStationActions();
    /// True when the device says so and the property reads without an error.
    bool ReadsTrue(int nProperty) const;
    void OpenUrl(const QString& sUrl) const;
};
