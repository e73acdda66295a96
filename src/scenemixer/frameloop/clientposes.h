#pragma once

#include "scenemixer/frameloop/frameloop.h"

/// The poses at that time, as the compositor draws with them. With bForClients, as applications get
/// them: while the system holds the devices' poses, only the headset moves.
void PredictPoses(vr::ETrackingUniverseOrigin eOrigin, double flTime,
                  std::span<vr::TrackedDevicePose_t> poses, bool bForClients = false);

/// What an application is woken with for one frame.
class CClientPoses {
public:
    struct Request_t {
        vr::ETrackingUniverseOrigin eOrigin;
        PhotonTiming_t timing;
        double flVsyncTime; ///< The frame's own vsync is the one after this, and those predicted.
        uint32_t unFramesPredicted;
        uint32_t unFramesThrottled;
        bool bOutputActive;
    };

    /// Also finds the display-lock mode that goes with the poses, and starts its fades.
    CClientPoses(const FrameLoop_t& loop, const Request_t& request);

    void Publish(CompositorSharedState_t& state) const;

    const DevicePoses_t& GetRenderPoses() const { return m_renderPoses; }
    double GetDisplayTime() const { return m_flDisplayTime; }

    /// From the moment of the prediction.
    float GetRenderPredictionMs() const { return SecondsToMs(m_flDisplayTime - m_flPoseTime); }
    float GetGamePredictionMs() const { return SecondsToMs(m_flNextDisplayTime - m_flPoseTime); }

private:
    const Request_t m_request;
    const double m_flPoseTime;
    const double m_flDisplayTime;
    const double m_flNextDisplayTime;

    DevicePoses_t m_renderPoses;
    DevicePoses_t m_gamePoses;
    PerEye_t<vr::HmdMatrix34_t> m_eyeToHead;
    std::optional<EDisplayLockMode> m_eLockMode;
};
