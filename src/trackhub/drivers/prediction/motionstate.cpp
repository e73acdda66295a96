#include "trackhub/drivers/prediction/motionstate.h"

#include "vrcommon/math/matrix34.h"
#include "vrcommon/math/quaternion.h"

#include <algorithm>
#include <utility>

using namespace vr;

namespace {

Motion_t operator-(const Motion_t& to, const Motion_t& from) {
    return {to.vTranslation - from.vTranslation,
            to.qRotation * Quaternion_Normalize(Quaternion_Conjugate(from.qRotation))};
}

/// Writes both translations, then the first two columns of each rotation's matrix, row by row.
float* WritePair(const Motion_t& value, const Motion_t& change, float* pflOut) {
    for (const Motion_t* pMotion : {&value, &change})
        pflOut = std::copy_n(Vector_ToFloat(pMotion->vTranslation).v, 3, pflOut);
    for (const Motion_t* pMotion : {&value, &change}) {
        const HmdMatrix34_t rotation = Quaternion_ToMatrix34(pMotion->qRotation);
        for (const auto& row : rotation.m)
            pflOut = std::copy_n(row, 2, pflOut);
    }
    return pflOut;
}

} // namespace

Motion_t GetPlace(const TrackedDevicePose_t& pose) {
    const HmdMatrix34_t& transform = pose.xfDeviceToAbsoluteTracking;
    return {Vector_ToDouble(Matrix34_GetTranslation(transform)),
            Quaternion_FromMatrix34(transform)};
}

Motion_t GetStepMotion(const TrackedDevicePose_t& pose) {
    return {Vector_ToDouble(pose.vVelocity) * k_flGridStepSeconds,
            Quaternion_Exp(Vector_ToDouble(pose.vAngularVelocity) * k_flGridStepSeconds)};
}

std::optional<CPosePredictionNetwork::Inputs_t>
CMotionState::Update(const TrackedDevicePose_t& pose) {
    const Motion_t lastStep = std::exchange(m_step, GetStepMotion(pose));
    const std::optional<Motion_t> lastPlace = std::exchange(m_place, GetPlace(pose));
    if (!lastPlace)
        return std::nullopt;
    const std::optional<Motion_t> lastChange = std::exchange(m_change, *m_place - *lastPlace);
    if (!lastChange)
        return std::nullopt;

    CPosePredictionNetwork::Inputs_t inputs;
    float* pflRest = WritePair(*m_change, *m_change - *lastChange, inputs.data());
    WritePair(m_step, m_step - lastStep, pflRest);
    return inputs;
}
