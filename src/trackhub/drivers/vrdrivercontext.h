#pragma once

#include "trackhub/drivers/anchors/vrdriverspatialanchors.h"
#include "trackhub/drivers/trackhubdriverhost.h"
#include "trackhub/drivers/vrdriverinput.h"
#include "trackhub/drivers/vrdriversettings.h"
#include "vrcommon/drivers/driverlog.h"

/// One driver's way into the server: the services that know which driver calls them, their earlier
/// versions, and everything else in the server's interface registry.
///
/// The owner that an earlier version's registration is given is the latest interface of its
/// family: a `vr::ITrackHubDriverHost*`, `vr::IVRDriverInput*` or `vr::IVRSettings*`.
class CVRDriverContextLatest final : public vr::IVRDriverContext {
public:
    CVRDriverContextLatest(IDriverServer& server, uint32_t unDriver);

    void* GetGenericInterface(const char* pchVersion, vr::EVRInitError* peError = nullptr) override;
    vr::DriverHandle_t GetDriverHandle() override;

private:
    void* FindInterface(std::string_view svVersion);

    IDriverServer& m_server;
    uint32_t m_unDriver;
    CTrackHubDriverHostLatest m_host;
    CVRDriverInputLatest m_input;
    CVRDriverSettingsLatest m_settings;
    CDriverLog m_log;
    CVRDriverSpatialAnchorsLatest m_anchors;
};
