#pragma once

#include "drivers/halden_legacy/oculushmdlatest.h"

#include "tandril/driver.h"

#include <memory>
#include <vector>

namespace vr {
class ITrackHubDriverHost;
class IVRProperties;
class IVRDriverLog;
class IVRDriverManager;
class IVRSettings;
class IVRResources;
} // namespace vr

/// The outside maker's headset through its older runtime: Init starts the runtime and adds the
/// headset, or nothing when there is no runtime or the headset does not start. The session lives
/// until Cleanup.
class CServerDriver_Halden final : public vr::IServerTrackedDeviceProvider {
public:
    vr::EVRInitError Init(vr::IVRDriverContext* pContext) override;
    void Cleanup() override;
    const char* const* GetInterfaceVersions() override;
    void RunFrame() override {}
    bool ShouldBlockStandbyMode() override { return false; }
    void EnterStandby() override {}
    void LeaveStandby() override {}

private:
    struct HostInterfaces_t {
        vr::ITrackHubDriverHost* pHost = nullptr;
        vr::IVRSettings* pSettings = nullptr;
        vr::IVRProperties* pProperties = nullptr;
        vr::IVRDriverLog* pLog = nullptr;
        vr::IVRDriverManager* pDriverManager = nullptr;
        vr::IVRResources* pResources = nullptr;
    };

    bool FetchInterfaces();
    /// 0 to go on, or the runtime's complaint that it is too old or that the headset is taken.
    static vr::EVRInitError ErrorFromRuntimeLog();

    std::vector<std::unique_ptr<COculusHmdLatest>> m_hmds; ///< At most one.
    vr::IVRDriverContext* m_pContext = nullptr;
    HostInterfaces_t m_interfaces;
};
