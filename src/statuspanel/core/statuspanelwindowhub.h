#pragma once

#include "statuspanel/window/statuswindow/statuswindowhub.h"

/// What the status window asks of the status app: the app's state machine, its start-up switches
/// and the actions of the window's shortcuts and close button.
class CQVRBugReporter;

/// The process's bug reporter, told of every change of the system state.
CQVRBugReporter* StatusPanelBugReporter();

class CStatusPanelWindowHub final : public IStatusWindowHub {
public:
    /// Made on first use; handed to the status window by the app's controller.
    static CStatusPanelWindowHub& Instance();

    int GetSystemState() const override;
    QString GetStateText(int nDisplayState) const override;
    QString GetStateApplicationText(int nDisplayState) const override;
    bool IsFirstSetup() const override;
    bool IsRoomSetupRunning() const override;
    bool HoldsStatusFrames() const override;
    bool AreStatusAlertsAllowed() const override;
    bool AreDismissableWarningsEnabled() const override;
    bool IsContextMenuAllowed() const override;
    bool RequestSystemShutdown() override;
    void ToggleHeadsetView() override;
    void ShowBaseStationTester() override;
    void ShowBugReporter() override;
};
