#include "vrcommon/sharedstate/trackingstate.h"

#include "vrcommon/math/quaternion.h"
#include "vrcommon/math/vector.h"
#include "vrcore/timer.h"

#include <cmath>
#include <cstring>

namespace {

/// How far the squared length of a driver's rotation may be from 1, which rounding never takes it.
constexpr double k_flUnitTolerance = 1e-3;

bool IsUnit(const vr::HmdQuaternion_t& q) {
    return std::abs(Quaternion_Dot(q, q) - 1) <= k_flUnitTolerance;
}

} // namespace

bool IsSoundPoseSample(const PoseSample_t& sample) {
    // Every application reads three or more samples a frame: the looks are joined without a branch.
    return std::isfinite(sample.flTimeOffset) &
           Vector_IsFinite(sample.vWorldFromDriverTranslation) &
           Vector_IsFinite(sample.vDriverFromHeadTranslation) & Vector_IsFinite(sample.vPosition) &
           Vector_IsFinite(sample.vVelocity) & Vector_IsFinite(sample.vAcceleration) &
           Vector_IsFinite(sample.vAngularVelocity) & Vector_IsFinite(sample.vAngularAcceleration) &
           IsUnit(sample.qWorldFromDriverRotation) & IsUnit(sample.qDriverFromHeadRotation) &
           IsUnit(sample.qRotation);
}

void TrackingState_t::Reset(int64_t nStartTicks) {
    std::memset(this, 0, sizeof(*this));
    nTimerStartTicks = nStartTicks;
    eHmdError = vr::VRInitError_Init_NotInitialized;
    display.nOutputIndex = -1;
    unLeftHandDevice = vr::k_unTrackedDeviceIndexInvalid;
    unRightHandDevice = vr::k_unTrackedDeviceIndexInvalid;

    const int64_t nNowTicks = GetTicks();
    for (ControllerSample_t& controller : controllers)
        controller.nTicks = nNowTicks;
}

void TrackingState_t::PublishSample(vr::TrackedDeviceIndex_t unDevice, PoseSample_t sample) {
    if (unDevice >= vr::k_unMaxTrackedDeviceCount)
        return;

    sample.eActivityLevel = currentSamples[unDevice].eActivityLevel;
    currentSamples[unDevice] = sample;
    history[unDevice][historyCounts[unDevice]++ % k_unHistoryLength] = sample;
    if (!bHoldSamples || unDevice == vr::k_unTrackedDeviceIndex_Hmd)
        heldSamples[unDevice] = sample;
}

void TrackingState_t::PushEyeGaze(const vr::EyeGazeSample_t& gaze) {
    const uint32_t unIndex = (unNewestEyeGaze + 1) % k_unEyeGazeLength;
    eyeGazes[unIndex] = gaze;
    unNewestEyeGaze = unIndex;
    ++unEyeGazeCount;
}

vr::EyeGazeSample_t TrackingState_t::GetNewestEyeGaze() const {
    return ReadShared(eyeGazes[unNewestEyeGaze % k_unEyeGazeLength]);
}
