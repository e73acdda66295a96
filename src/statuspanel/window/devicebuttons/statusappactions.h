#pragma once

class QObject;

/// What the device buttons' menus ask of the status app: the app's controller gives it, since
/// the buttons live below it.
class IStatusAppActions {
public:
    /// Null until the app's controller has made itself known.
    static IStatusAppActions* Get();
    static void Set(IStatusAppActions* pActions);

    /// What the rows of a device button's context menu carry out in the app.
    virtual void OnShowKnockKnockAction() = 0;
    virtual void OnRebootHMDUserCanCancel() = 0;
    virtual void OnBluetoothSettingsAction() = 0;
    virtual void OnBaseStationSettingsAction() = 0;
    /// A reboot helper exists for the headset.
    virtual bool CanRebootHeadset() const = 0;
    virtual bool IsHeadsetViewShown() const = 0;
    /// Shows or hides the headset view in its current display mode and eye, and keeps that.
    virtual void ShowHeadsetView(bool bShow) = 0;

protected:
    ~IStatusAppActions() = default;
};
