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

    /// Under the tracking block's lock, at every turn: writes the geometry again where another
    /// process wrote over it. It is published once, and clients would draw with a wrong one for
    /// good. False when it stood.
    bool KeepPublished(TrackingState_t& state) const;

private:
    /// What this publishes in the tracking block, as it last published it.
    struct Published_t {
        std::array<EyeDisplay_t, 2> eyes{};
        DisplayRect_t windowBounds{};
        uint32_t unRecommendedWidth = 0;
        uint32_t unRecommendedHeight = 0;
        uint64_t ulAdapterLuid = 0;
        int32_t nOutputIndex = -1;
        bool bDisplayDebug = false;
        bool bOnDesktop = false;
        bool bRealDisplay = false;
        bool bDisplayRedirected = false;

        bool IsIn(const TrackingState_t& state) const;
        void WriteTo(TrackingState_t& state) const;
    };

    void OnHeadsetPropertyChanged(vr::ETrackedDeviceProperty eProperty);
    void PublishGeometry();
    void PublishEye(vr::IVRDisplayComponent& display, vr::EVREye eEye);
    void PublishEyePositions();
    void PublishAdapter();
    void RememberHeadset();

    const DeviceServices_t& m_services;
    std::optional<float> m_flAnnouncedIpd;

    // Under the tracking block's lock.
    Published_t m_published;
    bool m_bGeometryPublished = false;
    bool m_bDriverSetsEyeToHead = false;
    bool m_bDriverSetsProjection = false;
    bool m_bDriverSetsTargetSize = false;
};
