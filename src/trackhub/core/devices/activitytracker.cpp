#include "trackhub/core/devices/activitytracker.h"

#include "vrcommon/math/quaternion.h"

using namespace vr;

namespace {

// More than the jitter of a device that lies still.
constexpr double k_flMotionMetres = 0.02;
constexpr double k_flMotionRadians = 0.08;

constexpr double k_flInteractionSeconds = 0.5;
constexpr double k_flInteractionTimeoutSeconds = 10;

} // namespace

void CActivityTracker::OnSample(const PoseSample_t& sample, double flNow) {
    if (!sample.bPoseValid)
        return;
    if (!m_restingSample ||
        Vector_Length(sample.vPosition - m_restingSample->vPosition) > k_flMotionMetres ||
        Quaternion_AngleBetween(sample.qRotation, m_restingSample->qRotation) > k_flMotionRadians) {
        m_restingSample = sample;
        m_flLastUse = flNow;
    }
}

void CActivityTracker::Extend(double flSeconds, double flNow) {
    if (flSeconds > 0) {
        m_flExtendedUntil = flNow + flSeconds;
    } else {
        m_flExtendedUntil = 0;
        m_flLastUse = std::min(m_flLastUse, flNow - k_flInteractionTimeoutSeconds);
    }
}

EDeviceActivityLevel CActivityTracker::Update(bool bConnected, double flNow, double flIdleTimeout) {
    if (flNow < m_flExtendedUntil || (bConnected && m_bWorn == true)) {
        m_flLastUse = flNow;
        return DeviceActivityLevel_UserInteraction;
    }
    const double flUnused = flNow - m_flLastUse;
    if (bConnected && !m_bWorn.has_value() && flUnused < k_flInteractionTimeoutSeconds) {
        return flUnused < k_flInteractionSeconds ? DeviceActivityLevel_UserInteraction
                                                 : DeviceActivityLevel_UserInteractionTimeout;
    }
    return flIdleTimeout > 0 && flUnused >= flIdleTimeout ? DeviceActivityLevel_IdleTimeout
                                                          : DeviceActivityLevel_Idle;
}
