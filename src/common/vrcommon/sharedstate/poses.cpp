/*
 * Picks the pose sample that fits a wanted time out of the shared tracking state, and turns a
 * sample into a pose. The search starts at a device's current sample and goes on into its
 * predictions for later times or its history for earlier ones. The pose computation then
 * extrapolates the chosen sample over the remaining time, within the caller's limits, and moves it
 * into the target space. Devices can also be sorted by their bearing from a reference device,
 * which uses the current samples without prediction.
 */
#include "vrcommon/sharedstate/poses.h"

#include "tandril/internal/systembehaviorflags.h"
#include "vrcommon/math/matrix34.h"
#include "vrcommon/math/quaternion.h"
#include "vrcommon/sharedstate/sharedpose.h"
#include "vrcore/timer.h"

#include <algorithm>

namespace {

/// A time this close to now is served by the current sample.
constexpr double k_flRecentSeconds = 0.005;

/// From the neck to the eyes, in head space.
constexpr vr::HmdVector3_t k_neckToHead{{0.0f, 0.15f, -0.09f}};

struct TimedSample_t {
    const PoseSample_t* pSample;
    double flTime;
};

const PoseSample_t& Nearer(TimedSample_t earlier, TimedSample_t later, double flTime) {
    // A tie goes to the earlier sample. Between samples at 1.000 and 1.010, a time of 1.006 takes
    // the later one, as 0.004 is less than 0.006.
    return *(later.flTime - flTime < flTime - earlier.flTime ? later : earlier).pSample;
}

/// The predictions reach a tenth of a second past the sample that they came from. One that lies
/// far further, as another process may have written it, ends them.
constexpr double k_flFarthestPredictionSeconds = 10;

const PoseSample_t& SearchFuture(std::span<const PoseSample_t> future, TimedSample_t earlier,
                                 double flTime) {
    const double flFarthest = earlier.flTime + k_flFarthestPredictionSeconds;
    for (const PoseSample_t& sample : future) {
        // The first invalid entry ends the list; nothing behind it is looked at.
        if (!ReadSharedBool(sample.bPoseValid))
            break;
        const TimedSample_t entry{&sample, TicksToSecondsSinceStart(sample.nReceivedTicks)};
        if (!(entry.flTime <= flFarthest))
            break;
        if (entry.flTime > flTime)
            return Nearer(earlier, entry, flTime);
        // An entry older than the best so far is passed over, so that the search never steps back
        // behind the current sample.
        if (entry.flTime >= earlier.flTime)
            earlier = entry;
    }
    // The wanted time lies past the last usable prediction, so that one serves, or the current
    // sample if there was none.
    return *earlier.pSample;
}

const PoseSample_t& SearchHistory(std::span<const PoseSample_t> ring, uint32_t unWritten,
                                  TimedSample_t current, double flTime) {
    // Leaves out the oldest slot of a full ring, which is the next to be overwritten. With 8 slots
    // and 10 samples written, ages 1 to 7 read slots 1, 0 and 7 down to 3, and slot 2 stays out.
    const size_t unSearched = std::min<size_t>(unWritten, ring.size() - 1);
    TimedSample_t later = current;
    for (size_t unAge = 1; unAge <= unSearched; ++unAge) {
        const PoseSample_t& sample = ring[(unWritten - unAge) % ring.size()];
        const TimedSample_t entry{&sample, GetSampleTime(sample)};
        if (entry.flTime <= flTime)
            return Nearer(entry, later, flTime);
        later = entry;
    }
    // Nothing searched is old enough. The answer is then the current sample, not the oldest one.
    return *current.pSample;
}

/// The sample's rotations once it has turned for a while at its angular velocity.
struct Turned_t {
    // The extra turn is multiplied on the right, so the angular velocity counts in the device's
    // own axes. The quaternion must stay declared before the matrix that is built from it, since
    // members are initialised in the order of declaration.
    Turned_t(const PoseSample_t& sample, double flSeconds)
        : qWorldFromDevice(sample.qWorldFromDriverRotation * sample.qRotation *
                           Quaternion_Exp(sample.vAngularVelocity * flSeconds)),
          worldFromDriver(sample.qWorldFromDriverRotation), worldFromDevice(qWorldFromDevice) {}

    vr::HmdQuaternion_t qWorldFromDevice;
    RotationMatrix_t worldFromDriver;
    RotationMatrix_t worldFromDevice;
};

// The turned rotations must come from the same sample and the same seconds. The position moves in
// a straight line in driver space, while the offset to the head swings with the turned device.
vr::HmdMatrix34_t GetTransformAfter(const PoseSample_t& sample, double flSeconds,
                                    const Turned_t& turned) {
    const auto headInWorld =
        turned.worldFromDriver.Rotate(sample.vPosition + sample.vVelocity * flSeconds) +
        turned.worldFromDevice.Rotate(sample.vDriverFromHeadTranslation) +
        sample.vWorldFromDriverTranslation;
    return Quaternion_ToMatrix34(turned.qWorldFromDevice * sample.qDriverFromHeadRotation,
                                 Vector_ToFloat(headInWorld));
}

/// Moves a pose that only rotates as if it turned about the neck.
void ApplyHeadModel(vr::HmdMatrix34_t& pose) {
    // An unrotated pose stays where it is. Half a turn about the vertical axis carries the neck
    // offset's z from -0.09 to 0.09, which moves the pose by 0.18 along z.
    Matrix34_SetTranslation(pose, Matrix34_TransformPoint(pose, k_neckToHead) - k_neckToHead);
}

bool IsInactive(vr::EDeviceActivityLevel eLevel) {
    return eLevel == vr::DeviceActivityLevel_Idle || eLevel == vr::DeviceActivityLevel_Standby;
}

/// Grows from -1 straight behind the reference, through 0 to its right and 1 ahead, towards 3.
float GetBearingKey(const vr::HmdMatrix34_t& reference, const vr::HmdVector3_t& position) {
    const auto forward = -Matrix34_GetColumn(reference, 2);
    const auto up = Matrix34_GetColumn(reference, 1);
    const auto direction = Vector_Normalize(position - Matrix34_GetTranslation(reference));
    const float flAhead = Vector_Dot(direction, forward);
    // The sign of the cross product tells right from left. A device 60 degrees to the right of
    // ahead gets 0.5, and one 60 degrees to the left gets 2 - 0.5 = 1.5.
    const float flKey =
        Vector_Dot(Vector_Cross(direction, forward), up) >= 0 ? flAhead : 2 - flAhead;
    // A NaN has no order, and std::sort needs one for its keys.
    return std::isnan(flKey) ? 0 : flKey;
}

} // namespace

double GetSampleTime(const PoseSample_t& sample) {
    return TicksToSecondsSinceStart(sample.nReceivedTicks) + sample.flTimeOffset;
}

const PoseSample_t& FindStoredPoseSample(const TrackingState_t& state,
                                         vr::TrackedDeviceIndex_t unDevice, double flTime,
                                         SampleSources_t sources) {
    // Static, because the function returns a reference that has to outlive the call.
    static constexpr PoseSample_t k_noSample{.eResult = vr::TrackingResult_Uninitialized};
    if (unDevice >= vr::k_unMaxTrackedDeviceCount)
        return k_noSample;

    // Held samples replace the search altogether, whatever the time. The headset is exempt and
    // keeps moving.
    if (sources.bHeld && unDevice != vr::k_unTrackedDeviceIndex_Hmd &&
        (state.SystemBehaviorFlags() & vr::SystemBehaviorFlag_HoldPoses)) {
        return state.heldSamples[unDevice];
    }
    const PoseSample_t& sample = state.currentSamples[unDevice];
    const TimedSample_t current{&sample, GetSampleTime(sample)};
    if (flTime > current.flTime) {
        // Predictions outlast the tracking that they came from.
        const bool bPredict = sources.bFuture && ReadSharedBool(sample.bPoseValid);
        return bPredict ? SearchFuture(state.futureSamples[unDevice], current, flTime) : sample;
    }
    // At a present time of 10.000, a request for 9.996 still gets the current sample, and one for
    // 9.990 goes to the history.
    if (!sources.bHistory || GetSecondsSinceStart() <= flTime + k_flRecentSeconds)
        return sample;
    return SearchHistory(state.history[unDevice], state.historyCounts[unDevice], current, flTime);
}

PoseSample_t FindPoseSampleForTime(const TrackingState_t& state, vr::TrackedDeviceIndex_t unDevice,
                                   double flTime, SampleSources_t sources) {
    // Returns a copy, so that later writes to the shared state don't change what the caller works
    // with.
    return ReadShared(FindStoredPoseSample(state, unDevice, flTime, sources));
}

vr::HmdMatrix34_t GetSampleTransform(const PoseSample_t& sample) {
    return GetTransformAfter(sample, 0, Turned_t(sample, 0));
}

vr::TrackedDevicePose_t ComputePredictedPose(double flTime, const vr::HmdMatrix34_t& targetFromRaw,
                                             const TrackedDeviceRecord_t& device,
                                             const PoseSample_t& sample,
                                             PredictionLimits_t limits) {
    vr::TrackedDevicePose_t pose{.xfDeviceToAbsoluteTracking = k_identityMatrix34,
                                 .eTrackingResult = sample.eResult,
                                 .bPoseIsValid = ReadSharedBool(sample.bPoseValid),
                                 .bDeviceConnected = device.bConnected};
    // The early return leaves an identity transform and zero velocities, but still reports the
    // tracking result and the connection.
    if (!pose.bPoseIsValid || !IsSoundPoseSample(sample)) {
        pose.bPoseIsValid = false;
        return pose;
    }

    const double flAhead = device.bPredictionOff ? 0 : flTime - GetSampleTime(sample);
    // The limits hold even with prediction off, so a range that leaves out 0 still shifts the
    // pose. The smallest must not exceed the largest, as std::clamp requires.
    const double flSeconds = std::clamp(flAhead, limits.flSmallest, limits.flLargest);
    const Turned_t turned(sample, flSeconds);
    pose.xfDeviceToAbsoluteTracking = targetFromRaw * GetTransformAfter(sample, flSeconds, turned);
    if (ReadSharedBool(sample.bApplyHeadModel))
        ApplyHeadModel(pose.xfDeviceToAbsoluteTracking);

    const auto ToTargetSpace = [&](const vr::HmdVector3d_t& inWorld) {
        return Matrix34_TransformDirection(targetFromRaw, Vector_ToFloat(inWorld));
    };
    // The head sits away from the device's origin, so turning alone moves it. At 2 rad/s about y,
    // an offset of 0.1 along x adds a velocity of -0.2 along z.
    const auto headSwing = Vector_Cross(sample.vAngularVelocity, sample.vDriverFromHeadTranslation);
    pose.vVelocity = ToTargetSpace(turned.worldFromDriver.Rotate(
        sample.vVelocity + QuaternionRotateVector(sample.qRotation, headSwing)));
    // The device turns about its angular velocity, which the turn leaves as it is.
    pose.vAngularVelocity = ToTargetSpace(turned.worldFromDevice.Rotate(sample.vAngularVelocity));
    // Sound numbers still overflow a float, and the target space comes from elsewhere.
    if (!IsSoundPose(pose)) {
        // Clears the numbers as well as the flag, so that a caller who ignores the flag gets no
        // infinities or NaNs.
        pose.xfDeviceToAbsoluteTracking = k_identityMatrix34;
        pose.vVelocity = pose.vAngularVelocity = {};
        pose.bPoseIsValid = false;
    }
    return pose;
}

uint32_t SortTrackedDevicesRelativeTo(const TrackingState_t& state,
                                      const std::function<bool(vr::ETrackedDeviceClass)>& filter,
                                      std::span<vr::TrackedDeviceIndex_t> sorted,
                                      vr::TrackedDeviceIndex_t unReference, bool bIncludeInactive) {
    if (unReference >= vr::k_unMaxTrackedDeviceCount)
        return 0;

    const vr::HmdMatrix34_t reference = GetSampleTransform(state.currentSamples[unReference]);
    PerDevice_t<std::pair<float, vr::TrackedDeviceIndex_t>> keyed;
    uint32_t unCount = 0;
    for (vr::TrackedDeviceIndex_t unDevice = 0; unDevice < keyed.size(); ++unDevice) {
        // One copy serves the checks and the position, so both describe the same sample.
        const PoseSample_t sample = ReadShared(state.currentSamples[unDevice]);
        if (filter(state.devices[unDevice].eClass) && sample.bPoseValid &&
            (bIncludeInactive || !IsInactive(sample.eActivityLevel))) {
            const auto position = Matrix34_GetTranslation(GetSampleTransform(sample));
            keyed[unCount++] = {GetBearingKey(reference, position), unDevice};
        }
    }
    // Pairs compare by key first and then by device index, so equal bearings come out in a fixed
    // order.
    std::sort(keyed.begin(), keyed.begin() + unCount);
    for (size_t i = 0; i < std::min<size_t>(unCount, sorted.size()); ++i)
        sorted[i] = keyed[i].second;
    // The full number of matches, which may exceed what fitted into the span. An empty span
    // therefore just counts.
    return unCount;
}
