#pragma once

#include "tandril/driverdevice.h"

/// The headset shown while none is connected, so that the system waits for one: it has no data,
/// and its activation fails with "wireless headset not connected".
class TRLHmdNotConnected final : public vr::ITrackedDeviceServerDriver {
public:
    static constexpr char k_pchSerialNumber[] = "Disconnected Tethra Headset";

    vr::EVRInitError Activate(vr::TrackedDeviceIndex_t) override;
    void Deactivate() override {}
    void EnterStandby() override {}
    void* GetComponent(const char*) override { return nullptr; }
    void DebugRequest(const char*, char* pchResponse, uint32_t unResponseSize) override;
    vr::DriverPose_t GetPose() override { return {}; }
};
