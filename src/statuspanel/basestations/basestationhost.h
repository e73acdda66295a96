#pragma once

#include <QString>

#include <cstdint>

class QWidget;

/// What the base-station code asks of the status app around it, which lies above this library.
/// The app's core answers it once it has started; before that, and without it, the system is
/// neither shutting down nor restarting and there is no status window.
class IBaseStationHost {
public:
    virtual bool IsSystemShuttingDown() const = 0;
    virtual bool IsSystemRestarting() const = 0;
    /// The system state is that of the system's start-up.
    virtual bool IsSystemStartingUp() const = 0;
    /// The system is paused or on its way into or out of a pause.
    virtual bool IsSystemPaused() const = 0;
    /// The parent of the windows that the controller opens itself; may be null.
    virtual QWidget* GetStatusWindow() const = 0;
    /// Hands a station picked for recovery to the firmware wizard; false when the host has none
    /// and the update runs here, or when the wizard did not start it.
    virtual bool StartBaseStationRecovery(uint64_t nHardwareId, const QString& strAddress,
                                          bool* pbStarted) {
        (void)nHardwareId;
        (void)strAddress;
        (void)pbStarted;
        return false;
    }

protected:
    ~IBaseStationHost() = default;
};

/// Not owned; it lives as long as the process.
void SetBaseStationHost(IBaseStationHost* pHost);
bool IsHostShuttingDown();
bool IsHostRestarting();
bool IsHostStartingUp();
bool IsHostPaused();
QWidget* GetBaseStationDialogParent();
IBaseStationHost* GetBaseStationHost();
