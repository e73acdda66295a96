#pragma once

#include "appcore/core/clientidentity.h"
#include "tandril/appcorecore.h"
#include "tandril/watchdoghost.h"
#include "vrcommon/registry/interfaceregistry.h"

#include <optional>

class CClientObjects;
class CSettingsManager;
class CWatchdogDriverContext;

/// The life of a process that waits, without a server, for the user to wake a device: it loads the
/// drivers' watchdogs, and starts the system when one of them calls.
class CWatchdogMode final : public vr::IVRWatchdogHost {
public:
    CWatchdogMode(const ClientIdentity_t& identity, vr::IAppCoreCore& core,
                  CClientObjects& objects);
    ~CWatchdogMode();

    /// Needs the driver manager. Until Stop, the process has a settings store of its own.
    vr::EVRInitError Start();

    /// After the drivers have been unloaded.
    void Stop();

    /// Lets the home environment fill the disk cache. Does nothing outside watchdog mode.
    vr::EVRInitError PreloadHomeApp() const;

    /// On a driver's thread.
    void WatchdogWakeUp(vr::ETrackedDeviceClass eClass) override;

private:
    vr::EVRInitError StartSettings();
    vr::EVRInitError LoadDrivers();

    const ClientIdentity_t& m_identity;
    vr::IAppCoreCore& m_core;
    CClientObjects& m_objects;

    std::unique_ptr<CSettingsManager> m_pSettings;
    std::optional<GenericInterfaceRegistration> m_settingsRegistration;
    std::vector<std::unique_ptr<CWatchdogDriverContext>> m_driverContexts;
};
