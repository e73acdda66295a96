#pragma once

#include "tandril/driver.h"

/// The root object of a driver that is built on the whole published set of interfaces: it lists
/// that set, and its devices neither keep the system from standby nor act on entering it.
class CPublishedDriverProvider : public vr::IServerTrackedDeviceProvider {
public:
    const char* const* GetInterfaceVersions() override {
        return vr::k_rgpchPublishedDriverInterfaceVersions;
    }
    bool ShouldBlockStandbyMode() override { return false; }
    void EnterStandby() override {}
    void LeaveStandby() override {}

protected:
    ~CPublishedDriverProvider() = default;
};
