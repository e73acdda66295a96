#pragma once

#include "tandril/initerror.h"
#include "tandril/internal/propertiesinternal.h"
#include "trackhub/drivers/driverserver.h"

#include <map>
#include <memory>

class CVRDriverContextLatest;

/// Loads single drivers into the server, on its main thread, and keeps their contexts. It must
/// outlive `CDriverManager::CleanupDrivers`.
class CDriverLoader {
public:
    CDriverLoader(IDriverServer& server, vr::IVRPropertiesInternal& properties);
    ~CDriverLoader();

    /// True when the driver has a server provider afterwards. Otherwise the log says why, except
    /// for a resource-only driver; `eError` changes only when loading was tried and failed.
    bool LoadAndInitDriver(uint32_t unDriver, vr::EVRInitError& eError);

private:
    bool MayLoad(uint32_t unDriver) const;
    CVRDriverContextLatest* FindOrCreateContext(uint32_t unDriver);

    IDriverServer& m_server;
    vr::IVRPropertiesInternal& m_properties;
    std::map<uint32_t, std::unique_ptr<CVRDriverContextLatest>> m_contexts;
};
