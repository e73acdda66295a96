#pragma once

#include "outside/libovr.h"

#include "tandril/driverinput.h"

#include <array>
#include <deque>

/// Finds a sharp tap on the headset's shell in the head samples, as a step in the linear
/// acceleration while the head is nearly still, and reports it as a short press of a boolean
/// component. Times are the runtime's clock. On the server's frame thread.
class CTapDetector {
public:
    static constexpr double k_dMinSampleGap = 0.0001;    ///< Seconds; below, the detector restarts.
    static constexpr double k_dMaxSampleGap = 0.1;       ///< Seconds; above, likewise.
    static constexpr double k_dJerkChangeRate = 50000;   ///< m/s^4 per second, on every axis.
    static constexpr double k_dMaxAngularVelocity = 0.5; ///< Radians per second, each axis.
    static constexpr double k_dMaxLinearVelocity = 0.2;  ///< Metres per second, each axis.
    static constexpr double k_dMaxAngularAcceleration = 5.0; ///< Radians per second squared.
    static constexpr double k_dMinTapInterval = 0.15;        ///< Seconds between two presses.
    static constexpr double k_dReleaseAfter = 0.1;           ///< Seconds from press to release.

    CTapDetector(vr::IVRDriverInput* pInput, vr::VRInputComponentHandle_t ulTapComponent)
        : m_pInput(pInput), m_ulTapComponent(ulTapComponent) {}

    /// Looks at the samples in order; a press or a release ends the batch.
    void DetectTap(const std::deque<OvrTrackingState_t>& samples);

private:
    /// True when it pressed or released.
    bool Examine(const OvrTrackingState_t& sample);
    bool IsTap(const OvrPoseState_t& head, const std::array<double, 3>& jerkChange) const;

    vr::IVRDriverInput* m_pInput;
    vr::VRInputComponentHandle_t m_ulTapComponent;

    bool m_bFirstSample = true;
    OvrPoseState_t m_previous{};
    std::array<double, 3> m_previousJerk{};
    bool m_bTapDown = false;
    double m_dLastTapTime = 0;
};
