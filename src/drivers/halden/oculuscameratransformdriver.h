#pragma once

#include "drivers/halden/oculusdevicedriver.h"

#include <atomic>
#include <string>

/// One of the maker's tracking cameras as a tracking reference: its frustum, and its pose kept
/// level, as a camera on a stand is drawn. A camera that the runtime stops counting stays, and
/// reads as disconnected.
class COculusCameraTransformDriver final : public IOculusTrackedDeviceDriver {
public:
    static constexpr float k_flDegreesPerRadian = 57.29578f;

    COculusCameraTransformDriver(COculusState& state, const OculusDeviceHost_t& host);

    /// Takes the names from the headset and the frustum from the runtime's description.
    bool Initialize(uint32_t unTrackerIndex);

    vr::DriverPose_t GetPose() override;
    void UpdateFromTrackingState(const OvrTrackingState_t& tracking) override;
    bool IsConnected() const override { return m_bConnected; }
    const std::string& GetSerialNumber() const override { return m_sSerialNumber; }
    const std::string& GetRenderModelName() const { return m_sRenderModelName; }

    /// The camera's pose from the runtime's: level, turned to look along the camera's heading.
    static vr::DriverPose_t ConvertTrackerPose(const OvrTrackerPose_t& tracker);

private:
    void SetupProperties() override;
    void LogConnection(bool bWasConnected) const;

    uint32_t m_unTrackerIndex = 0;
    int32_t m_nHmdType = 0;
    std::atomic<bool> m_bConnected = false;
    std::string m_sSerialNumber;
    std::string m_sModelNumber;
    std::string m_sRenderModelName;
    float m_flHorizontalFovDegrees = 0;
    float m_flVerticalFovDegrees = 0;
    float m_flNearMeters = 0;
    float m_flFarMeters = 0;
};
