#include "trackhub/drivers/prediction/futuresamples.h"

#include "vrcommon/math/matrix34.h"
#include "vrcommon/math/quaternion.h"
#include "vrcore/timer.h"

#include <bit>

using namespace vr;

namespace {

/// The network's outputs for one step.
struct Correction_t {
    HmdVector3_t vDisplacement;
    float rotation[3][2]; ///< The first two columns of a matrix, less those of the identity.
};
using Corrections_t = std::array<Correction_t, TrackingState_t::k_unFutureLength>;

HmdMatrix34_t GetRotation(const Correction_t& correction) {
    const auto& m = correction.rotation;
    const HmdVector3d_t xAxis = Vector_Normalize(HmdVector3d_t{{m[0][0] + 1, m[1][0], m[2][0]}});
    const HmdVector3d_t roughY{{m[0][1], m[1][1] + 1, m[2][1]}};
    const HmdVector3d_t yAxis = Vector_Normalize(roughY - Vector_Dot(xAxis, roughY) * xAxis);
    return Matrix34_FromColumns(Vector_ToFloat(xAxis), Vector_ToFloat(yAxis),
                                Vector_ToFloat(Vector_Cross(xAxis, yAxis)), {});
}

/// The transform b, then a.
Motion_t operator*(const Motion_t& a, const Motion_t& b) {
    return {QuaternionRotateVector(a.qRotation, b.vTranslation) + a.vTranslation,
            a.qRotation * b.qRotation};
}

Motion_t Invert(const Motion_t& transform) {
    const HmdQuaternion_t qInverse =
        Quaternion_Normalize(Quaternion_Conjugate(transform.qRotation));
    return {QuaternionRotateVector(qInverse, -transform.vTranslation), qInverse};
}

/// In the frame of the middle rotation, which lies one grid step from each of the others.
HmdVector3d_t AngularVelocityFromQuaternions(const HmdQuaternion_t& previous,
                                             const HmdQuaternion_t& middle,
                                             const HmdQuaternion_t& next) {
    const auto TurnTo = [&](const HmdQuaternion_t& to) {
        const HmdQuaternion_t q = Quaternion_Conjugate(middle) * to;
        return Quaternion_Log(q.w < 0 ? HmdQuaternion_t{-q.w, -q.x, -q.y, -q.z} : q);
    };
    return (TurnTo(next) - TurnTo(previous)) / (2 * k_flGridStepSeconds);
}

void SetVelocities(Motion_t previous, FutureSamples_t& samples) {
    for (size_t unStep = 0; unStep + 1 < samples.size(); ++unStep) {
        PoseSample_t& sample = samples[unStep];
        const PoseSample_t& next = samples[unStep + 1];
        sample.vVelocity = (next.vPosition - previous.vTranslation) / (2 * k_flGridStepSeconds);
        sample.vAngularVelocity =
            AngularVelocityFromQuaternions(previous.qRotation, sample.qRotation, next.qRotation);
        previous = {sample.vPosition, sample.qRotation};
    }
    PoseSample_t& last = samples.back();
    last.vVelocity = (last.vPosition - previous.vTranslation) / k_flGridStepSeconds;
    last.vAngularVelocity = samples[samples.size() - 2].vAngularVelocity;
}

} // namespace

PredictedPath_t DecodePrediction(const TrackedDevicePose_t& pose,
                                 const CPosePredictionNetwork::Outputs_t& outputs) {
    const Motion_t step = GetStepMotion(pose);
    const HmdMatrix34_t stepRotation = Quaternion_ToMatrix34(step.qRotation);
    HmdMatrix34_t orientation = pose.xfDeviceToAbsoluteTracking; // Its translation is not used.
    HmdVector3d_t vPosition = GetPlace(pose).vTranslation;

    PredictedPath_t path;
    auto itPlace = path.begin();
    for (const Correction_t& correction : std::bit_cast<Corrections_t>(outputs)) {
        orientation = GetRotation(correction) * stepRotation * orientation;
        vPosition += step.vTranslation + Vector_ToDouble(correction.vDisplacement);
        *itPlace++ = {vPosition, Quaternion_FromMatrix34(orientation)};
    }
    return path;
}

FutureSamples_t MakeFutureSamples(const Motion_t& now, int64_t nTicks, const PredictedPath_t& path,
                                  const PoseSample_t& newest) {
    const Motion_t driverFromWorld =
        Invert({newest.vWorldFromDriverTranslation, newest.qWorldFromDriverRotation});
    const Motion_t headFromDriver =
        Invert({newest.vDriverFromHeadTranslation, newest.qDriverFromHeadRotation});

    FutureSamples_t samples;
    for (size_t unStep = 0; unStep < samples.size(); ++unStep) {
        const Motion_t place = driverFromWorld * path[unStep] * headFromDriver;
        PoseSample_t& sample = samples[unStep] = newest;
        sample.nReceivedTicks = nTicks += SecondsToTicks(k_flGridStepSeconds);
        sample.flTimeOffset = 0;
        sample.vPosition = place.vTranslation;
        sample.qRotation = place.qRotation;
    }
    SetVelocities(driverFromWorld * now * headFromDriver, samples);
    return samples;
}
