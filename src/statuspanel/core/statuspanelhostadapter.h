/*
 * Gives windows an abstract way to read and steer the controller without including its header; the
 * state stays in the controller.
 */
#pragma once

#include "statuspanel/window/statuspanelhost.h"

/// The controller's side of IStatusPanelHost, for the windows that lie below the core.
class CStatusPanelHostAdapter final : public IStatusPanelHost {
public:
    static CStatusPanelHostAdapter& Instance();

    // Typed as a plain QObject, so a window can connect to the controller's signals by name
    // without knowing its class.
    QObject* GetSignalSource() override;
    LumetraSystemState_t GetSystemState() const override;
    bool IsSystemPaused() const override;
    void SetSystemState(LumetraSystemState_t eNewState) override;
    void RequestPause() override;
    void RestartSystem() override;
    void RebootHeadsetUserCanCancel() override;
    bool RequestSystemShutdownUserCanCancel() override;
    // Takes no switches: the implementation reads them from the process's command line.
    void TerminateZombieProcesses() override;
    bool AllowsForcedFirmwareUpdates() const override;
    void SetPerfGraphVisible(bool bVisible, bool bPersist) override;
    void SetHeadsetViewState(bool bVisible, int nDisplayMode, int nEyeMode, bool bPersist) override;
    bool IsHeadsetViewVisible() const override;
    int GetHeadsetViewDisplayMode() const override;
    int GetHeadsetViewEyeMode() const override;
};
