#pragma once

#include "trackhub/core/devices/deviceservices.h"

/// Publishes the geometry of the headset's display. It comes from the display component and the
/// headset's properties, except for what the driver has set by a call of its own.
class CHeadsetDisplay {
public:
    explicit CHeadsetDisplay(const DeviceServices_t& services) : m_services(services) {}

    // For the main thread.
    void OnDeviceAdded(vr::ETrackedDeviceClass eClass);
    void ProcessEvent(const VREventRecord_t& event);

    // For drivers' threads.
    void SetHmdEyeToHead(const vr::HmdMatrix34_t& left, const vr::HmdMatrix34_t& right);
    void SetHmdProjectionRaw(const vr::HmdRect2_t& left, const vr::HmdRect2_t& right);
    void SetHmdRecommendedRenderTargetSize(uint32_t unWidth, uint32_t unHeight);

private:
    void OnHeadsetPropertyChanged(vr::ETrackedDeviceProperty eProperty);
    void PublishGeometry();
    void PublishEye(vr::IVRDisplayComponent& display, vr::EVREye eEye);
    void PublishEyePositions();
    void PublishAdapter();
    void RememberHeadset();

    const DeviceServices_t& m_services;
    std::optional<float> m_flAnnouncedIpd;

    // Under the tracking block's lock.
    bool m_bDriverSetsEyeToHead = false;
    bool m_bDriverSetsProjection = false;
    bool m_bDriverSetsTargetSize = false;
};
