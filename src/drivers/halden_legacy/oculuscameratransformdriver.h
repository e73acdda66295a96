#pragma once

#include "outside/libovrlegacy.h"

#include "tandril/driverdevice.h"

#include <atomic>
#include <string>

namespace vr {
class IVRProperties;
}

/// The headset's tracking camera, as a tracking reference at the camera's pose.
///
/// The server activates it on its own thread while the headset's update thread publishes its
/// poses: its device index is set once its properties are, and read by either thread.
class COculusCameraTransformDriver final : public vr::ITrackedDeviceServerDriver {
public:
    COculusCameraTransformDriver(vr::IVRProperties* pProperties, const OvrLegacyHmdDesc_t& desc);

    const std::string& GetSerialNumber() const { return m_sSerialNumber; }
    /// k_unTrackedDeviceIndexInvalid until it is activated.
    vr::TrackedDeviceIndex_t GetDeviceIndex() const { return m_unDevice; }
    /// Its pose in a tracking state of the headset's session.
    static vr::DriverPose_t PoseFrom(const OvrLegacyTrackingState_t& state);

    vr::EVRInitError Activate(vr::TrackedDeviceIndex_t unDevice) override;
    void Deactivate() override { m_unDevice = vr::k_unTrackedDeviceIndexInvalid; }
    void EnterStandby() override {}
    void* GetComponent(const char*) override { return nullptr; }
    void DebugRequest(const char*, char* pchResponse, uint32_t unResponseSize) override;
    vr::DriverPose_t GetPose() override;

    /// The session whose tracking state GetPose reads.
    void SetSession(OvrSession_t session) { m_session = session; }

private:
    vr::IVRProperties* m_pProperties;
    std::atomic<vr::TrackedDeviceIndex_t> m_unDevice = vr::k_unTrackedDeviceIndexInvalid;
    OvrSession_t m_session = nullptr;
    std::string m_sSerialNumber;
    std::string m_sModelName;
    uint64_t m_ulHmdType;
    float m_flHorizontalFovDegrees, m_flVerticalFovDegrees;
    float m_flNearMeters, m_flFarMeters;
};
