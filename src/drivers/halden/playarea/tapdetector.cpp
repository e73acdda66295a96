#include "tapdetector.h"

#include <cmath>

void CTapDetector::DetectTap(const std::deque<OvrTrackingState_t>& samples) {
    for (const OvrTrackingState_t& sample : samples) {
        if (Examine(sample))
            return;
    }
}

bool CTapDetector::Examine(const OvrTrackingState_t& sample) {
    const OvrPoseState_t& head = sample.headPose;
    const double dTime = head.dTimeInSeconds;
    if (m_bFirstSample) {
        m_previous = head;
        m_bFirstSample = false;
        return false;
    }
    const double dt = dTime - m_previous.dTimeInSeconds;
    if (!(dt >= k_dMinSampleGap && dt <= k_dMaxSampleGap)) {
        m_previousJerk = {};
        m_bFirstSample = true;
        return false;
    }

    const OvrVector3f_t& acceleration = head.linearAcceleration;
    const OvrVector3f_t& previous = m_previous.linearAcceleration;
    const std::array<double, 3> jerk = {(double(acceleration.x) - previous.x) / dt,
                                        (double(acceleration.y) - previous.y) / dt,
                                        (double(acceleration.z) - previous.z) / dt};
    const std::array<double, 3> jerkChange = {(jerk[0] - m_previousJerk[0]) / dt,
                                              (jerk[1] - m_previousJerk[1]) / dt,
                                              (jerk[2] - m_previousJerk[2]) / dt};
    m_previous = head;
    m_previousJerk = jerk;

    if (IsTap(head, jerkChange) && dTime - m_dLastTapTime > k_dMinTapInterval) {
        m_pInput->UpdateBooleanComponent(m_ulTapComponent, true, 0);
        m_dLastTapTime = dTime;
        m_bTapDown = true;
        return true;
    }
    if (m_bTapDown && dTime - m_dLastTapTime > k_dReleaseAfter) {
        m_pInput->UpdateBooleanComponent(m_ulTapComponent, false, 0);
        m_bTapDown = false;
        return true;
    }
    return false;
}

bool CTapDetector::IsTap(const OvrPoseState_t& head,
                         const std::array<double, 3>& jerkChange) const {
    const auto below = [](const OvrVector3f_t& vector, double dLimit) {
        return std::abs(vector.x) < dLimit && std::abs(vector.y) < dLimit &&
               std::abs(vector.z) < dLimit;
    };
    for (const double dChange : jerkChange) {
        if (!(std::abs(dChange) > k_dJerkChangeRate))
            return false;
    }
    return below(head.angularVelocity, k_dMaxAngularVelocity) &&
           below(head.linearVelocity, k_dMaxLinearVelocity) &&
           below(head.angularAcceleration, k_dMaxAngularAcceleration);
}
