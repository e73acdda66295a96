#pragma once

#include "statuspanel/basestations/basestationhost.h"

/// What the base-station controller and its windows ask of the status app: the system's state and
/// the status window.
class CStatusPanelBaseStationHost final : public IBaseStationHost {
public:
    /// Made on first use; registered with the base-station code by the caller.
    static CStatusPanelBaseStationHost& Instance();

    bool IsSystemShuttingDown() const override;
    bool IsSystemRestarting() const override;
    bool IsSystemStartingUp() const override;
    bool IsSystemPaused() const override;
    QWidget* GetStatusWindow() const override;
    bool StartBaseStationRecovery(uint64_t nHardwareId, const QString& strAddress,
                                  bool* pbStarted) override;
};
