#pragma once

#include "vrcommon/drivers/driverproviders.h"

/// The operations that every version of a server provider has in the same form.
template <class Driver, const char* pchVersion>
class CForwardingProvider : public CServerTrackedDeviceProvider {
public:
    static constexpr const char* k_pchVersion = pchVersion;

    CForwardingProvider(void* pDriver, vr::IVRDriverContext& context)
        : CServerTrackedDeviceProvider(context), m_driver(*static_cast<Driver*>(pDriver)) {}

    void Cleanup() override { m_driver.Cleanup(); }
    void RunFrame() override { m_driver.RunFrame(); }
    bool ShouldBlockStandbyMode() override { return m_driver.ShouldBlockStandbyMode(); }
    void EnterStandby() override { m_driver.EnterStandby(); }
    void LeaveStandby() override { m_driver.LeaveStandby(); }
    const char* GetImplementedVersion() const override { return k_pchVersion; }

protected:
    Driver& m_driver;
};
