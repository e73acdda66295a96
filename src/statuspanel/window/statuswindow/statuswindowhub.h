#pragma once

#include <QString>

/// What the status window asks of the status app that owns it: the app's system state and the
/// conditions under which its frames and menus show. The app hands itself to the window when it
/// makes it; a window without one shows the state it is told and allows every frame.
class IStatusWindowHub {
public:
    /// The app's system state (a LumetraSystemState_t below the window's pseudo states).
    virtual int GetSystemState() const = 0;
    /// The status line's text for a display state, pseudo states included.
    virtual QString GetStateText(int nDisplayState) const = 0;
    /// The application line's template for a display state; "%1" stands for the application.
    virtual QString GetStateApplicationText(int nDisplayState) const = 0;
    virtual bool IsFirstSetup() const = 0;
    virtual bool IsRoomSetupRunning() const = 0;
    /// Setup, a restart, a shutdown or a pause is under way: no floating frame shows.
    virtual bool HoldsStatusFrames() const = 0;
    virtual bool AreStatusAlertsAllowed() const = 0;
    /// False with the start-up switch "-nodismissablewarnings".
    virtual bool AreDismissableWarningsEnabled() const = 0;
    virtual bool IsContextMenuAllowed() const = 0;
    /// Asks the user whether to shut the system down; true when the request went out.
    virtual bool RequestSystemShutdown() = 0;
    virtual void ToggleHeadsetView() = 0;
    virtual void ShowBaseStationTester() = 0;
    /// Opens the bug reporter where bug reporting is offered.
    virtual void ShowBugReporter() = 0;

protected:
    ~IStatusWindowHub() = default;
};
