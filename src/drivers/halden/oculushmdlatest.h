#pragma once

#include "drivers/halden/oculusstate.h"

#include "tandril/driverdevice.h"

#include <string>

namespace vr {
class IVRProperties;
}

/// The outside maker's headset as the system's headset, for as long as the runtime has a session
/// for it. The provider publishes it once InitHeadsetDisplay has succeeded.
class COculusHmdLatest final : public vr::ITrackedDeviceServerDriver {
public:
    COculusHmdLatest(COculusState& state, vr::IVRProperties* pProperties);

    /// Takes the headset's identity from the session's description. False when there is no
    /// session or the description names no headset.
    bool InitHeadsetDisplay();
    const std::string& GetSerialNumber() const { return m_sSerialNumber; }

    vr::EVRInitError Activate(vr::TrackedDeviceIndex_t unDevice) override;
    void Deactivate() override;
    void EnterStandby() override {}
    void* GetComponent(const char*) override { return nullptr; }
    void DebugRequest(const char*, char* pchResponse, uint32_t unResponseSize) override;
    vr::DriverPose_t GetPose() override;

private:
    COculusState& m_state;
    vr::IVRProperties* m_pProperties;
    std::string m_sSerialNumber;
    vr::TrackedDeviceIndex_t m_unDevice = vr::k_unTrackedDeviceIndexInvalid;
};
