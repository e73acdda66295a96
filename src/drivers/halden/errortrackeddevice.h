#pragma once

#include "tandril/driverdevice.h"

/// The headset that stands for a failed start: its activation fails with the start's error, so
/// that the server reports that error for the headset. It has no data.
class CErrorTrackedDevice final : public vr::ITrackedDeviceServerDriver {
public:
    explicit CErrorTrackedDevice(vr::EVRInitError eError) : m_eError(eError) {}

    vr::EVRInitError Activate(vr::TrackedDeviceIndex_t) override { return m_eError; }
    void Deactivate() override {}
    void EnterStandby() override {}
    void* GetComponent(const char*) override { return nullptr; }
    void DebugRequest(const char*, char* pchResponse, uint32_t unResponseSize) override;
    vr::DriverPose_t GetPose() override { return {}; }

private:
    const vr::EVRInitError m_eError;
};
