#pragma once

#include "drivers/halden_legacy/oculushmdlatest.h"

#include "vrcommon/driverhost/driverhostinterfaces.h"
#include "vrcommon/driverhost/publisheddriverprovider.h"

#include <memory>
#include <vector>

/// The outside maker's headset through its older runtime: Init starts the runtime and adds the
/// headset, or nothing when there is no runtime or the headset does not start. The session lives
/// until Cleanup.
class CServerDriver_Halden final : public CPublishedDriverProvider {
public:
    vr::EVRInitError Init(vr::IVRDriverContext* pContext) override;
    void Cleanup() override;
    void RunFrame() override {}

private:
    /// 0 to go on, or the runtime's complaint that it is too old or that the headset is taken.
    static vr::EVRInitError ErrorFromRuntimeLog();

    std::vector<std::unique_ptr<COculusHmdLatest>> m_hmds; ///< At most one.
    DriverHostInterfaces_t m_interfaces;
};
