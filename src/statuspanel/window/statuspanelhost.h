#pragma once

#include "statuspanel/window/lumetrasystemstate.h"

class QObject;

/// What the firmware wizard, the settings window, the headset view and the reporting windows ask
/// of the status app's core, which lies above them. The core's controller gives it once it is
/// made. GUI thread only.
class IStatusPanelHost {
public:
    /// Null until the core has made itself known.
    static IStatusPanelHost* Get();
    static void Set(IStatusPanelHost* pHost);

    /// The object that emits SIG_LumetraSystemStateChanged(LumetraSystemState_t,
    /// LumetraSystemState_t) on every change of the system state, and SIG_HeadsetViewEyeChanged()
    /// after the headset view's eye changed.
    virtual QObject* GetSignalSource() = 0;

    virtual LumetraSystemState_t GetSystemState() const = 0;
    /// PauseRequested up to UnpauseRequested.
    virtual bool IsSystemPaused() const = 0;
    /// Ignored while another change runs.
    virtual void SetSystemState(LumetraSystemState_t eNewState) = 0;
    /// Asks the runtime to pause; the state reaches Paused, or Paused_FirmwareUpdate when that was
    /// set first.
    virtual void RequestPause() = 0;
    /// The default restart of the runtime.
    virtual void RestartSystem() = 0;
    /// Asks first while an application runs, then reboots the headset through its helper, or
    /// restarts the system when it has none.
    virtual void RebootHeadsetUserCanCancel() = 0;
    /// Asks the user, then shuts the whole system down; false when the user declined.
    virtual bool RequestSystemShutdownUserCanCancel() = 0;
    /// Ends what is left of the system's processes, even those that still answer.
    virtual void TerminateZombieProcesses() = 0;
    /// Whether the firmware wizard may plan every component whatever its version: a beta
    /// universe, the alternate application id or a developer build of the runtime.
    virtual bool AllowsForcedFirmwareUpdates() const = 0;

    virtual void SetPerfGraphVisible(bool bVisible, bool bPersist) = 0;

    /// Display mode and eye mode as the headset view's settings store them.
    virtual void SetHeadsetViewState(bool bVisible, int nDisplayMode, int nEyeMode,
                                     bool bPersist) = 0;
    virtual bool IsHeadsetViewVisible() const = 0;
    virtual int GetHeadsetViewDisplayMode() const = 0;
    virtual int GetHeadsetViewEyeMode() const = 0;

protected:
    ~IStatusPanelHost() = default;
};
