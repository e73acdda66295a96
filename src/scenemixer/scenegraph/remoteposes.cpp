/*
 * Keeps the last two samples of each path and poses the path at the frame's time from them.
 * Resolve first forgets a path whose sample is missing, invalid, too old or without a finite time.
 * It then shifts the pair when a sample with a new time arrives, and picks the older sample, a
 * blend or the newer one for ComputePredictedPose. Both containers change without a lock, so calls
 * on one cache must not overlap.
 */
#include "scenemixer/scenegraph/remoteposes.h"

#include "vrcommon/math/quaternion.h"
#include "vrcommon/sharedstate/poses.h"
#include "vrcore/assert.h"
#include "vrcore/log.h"
#include "vrcore/timer.h"

#include <cmath>

using namespace vr;

namespace {

/// A remote sample is carried forward at most this far, and back at most the second.
constexpr PredictionLimits_t k_remoteLimits{.flLargest = 0.5, .flSmallest = -0.1};

HmdQuaternion_t BlendRotations(const HmdQuaternion_t& from, const HmdQuaternion_t& to,
                               double flFraction) {
    return Quaternion_Normalize(Quaternion_Slerp(from, to, flFraction));
}

} // namespace

PoseSample_t BlendPoseSamples(const PoseSample_t& from, const PoseSample_t& to, double flFraction) {
    // What is not overwritten below, such as bPoseValid, stays as in this copy; at exactly 0.5
    // that is `to`.
    PoseSample_t blend = flFraction >= 0.5 ? to : from;
    // The samples come from the tracking block, which any process may write: the sum wraps
    // where it would overflow.
    const int64_t nOffset =
        std::llround(double(TicksBetween(from.nReceivedTicks, to.nReceivedTicks)) * flFraction);
    blend.nReceivedTicks = static_cast<int64_t>(static_cast<uint64_t>(from.nReceivedTicks) +
                                                static_cast<uint64_t>(nOffset));
    blend.flTimeOffset = std::lerp(from.flTimeOffset, to.flTimeOffset, flFraction);
    for (auto pVector :
         {&PoseSample_t::vWorldFromDriverTranslation, &PoseSample_t::vDriverFromHeadTranslation,
          &PoseSample_t::vPosition, &PoseSample_t::vVelocity, &PoseSample_t::vAcceleration,
          &PoseSample_t::vAngularVelocity, &PoseSample_t::vAngularAcceleration})
        blend.*pVector = Vector_Lerp(from.*pVector, to.*pVector, flFraction);
    for (auto pRotation : {&PoseSample_t::qWorldFromDriverRotation,
                           &PoseSample_t::qDriverFromHeadRotation, &PoseSample_t::qRotation})
        blend.*pRotation = BlendRotations(from.*pRotation, to.*pRotation, flFraction);
    return blend;
}

bool CSGRemotePoseCache::HasSoundTime(PathHandle_t ulPath, const PoseSample_t& sample) {
    if (std::isfinite(GetSampleTime(sample))) {
        m_damagedPaths.erase(ulPath);
        return true;
    }
    if (m_damagedPaths.insert(ulPath).second)
        LogWithLevel(LogLevel_Warning,
                     "The pose sample on path %llu has no time: it is not followed",
                     static_cast<unsigned long long>(ulPath));
    return false;
}

std::optional<HmdMatrix34_t> CSGRemotePoseCache::Resolve(PathHandle_t ulPath,
                                                         const std::optional<PoseSample_t>& sample,
                                                         double flNow,
                                                         const HmdMatrix34_t& xfStandingFromRaw) {
    // The time must be checked before the age: a comparison with NaN is false, so a sample without
    // a time would otherwise pass as fresh.
    if (!sample || !sample->bPoseValid || !HasSoundTime(ulPath, *sample) ||
        flNow > GetSampleTime(*sample) + k_flLargestAge) {
        // Without the old pair, the next good sample starts anew, and no blend spans the gap.
        m_samples.erase(ulPath);
        return std::nullopt;
    }

    // The first sample fills both places. The two times are then equal, so the blend below, which
    // divides by their difference, is not reached.
    const auto [it, bFirst] = m_samples.try_emplace(ulPath, Samples_t{*sample, *sample});
    Samples_t& samples = it->second;
    // Several frames or nodes may read one sample. Shifting it in again would make both places
    // equal and end the blending.
    if (!bFirst && GetSampleTime(samples.latest) != GetSampleTime(*sample)) {
        VR_ASSERT(samples.latest.bPoseValid);
        samples.previous = std::exchange(samples.latest, *sample);
    }

    const double flFromTime = GetSampleTime(samples.previous);
    const double flToTime = GetSampleTime(samples.latest);
    double flPredictedTime = flNow;
    PoseSample_t chosen = samples.latest;
    // With samples at 10.0 and 10.1 s, a frame at 10.05 gets the even blend, one at 9.9 the older
    // sample at its own time, and one at 10.2 the newer sample predicted 0.1 s ahead.
    if (flPredictedTime <= flFromTime) {
        chosen = samples.previous;
        flPredictedTime = flFromTime;
    } else if (flPredictedTime < flToTime) {
        VR_ASSERT(flPredictedTime > flFromTime && flPredictedTime < flToTime &&
                  flToTime > flFromTime);
        chosen = BlendPoseSamples(samples.previous, samples.latest,
                                  (flPredictedTime - flFromTime) / (flToTime - flFromTime));
    }
    const TrackedDeviceRecord_t device{.bConnected = true};
    return ComputePredictedPose(flPredictedTime, xfStandingFromRaw, device, chosen, k_remoteLimits)
        .xfDeviceToAbsoluteTracking;
}
