#pragma once

#include "tandril/tracking.h"
#include "trackhub/drivers/prediction/posepredictionnetwork.h"

#include <optional>

/// The grid on which motion is resampled and predicted.
inline constexpr double k_flGridStepSeconds = 0.004;

/// A position and an orientation, or a change of both, in world space.
struct Motion_t {
    vr::HmdVector3d_t vTranslation;
    vr::HmdQuaternion_t qRotation;
};

/// Where the pose is.
Motion_t GetPlace(const vr::TrackedDevicePose_t& pose);

/// What the pose's velocities make of one grid step.
Motion_t GetStepMotion(const vr::TrackedDevicePose_t& pose);

/// Turns a device's poses at successive grid steps into the network's inputs.
class CMotionState {
public:
    /// Nothing for the first two poses: second differences need three.
    std::optional<CPosePredictionNetwork::Inputs_t> Update(const vr::TrackedDevicePose_t& pose);

private:
    std::optional<Motion_t> m_place;
    std::optional<Motion_t> m_change;
    Motion_t m_step{};
};
