#pragma once

#include "vrcommon/sharedstate/trackingstate.h"

#include <functional>
#include <span>

// Reading poses from the tracking block, whose lock the caller holds. Times are seconds since the
// timer's start.

/// How far a sample may be extrapolated, in seconds from its own time.
struct PredictionLimits_t {
    double flLargest = 0.1;
    double flSmallest = -0.1;
};

/// Which samples may stand in for a device's current one.
struct SampleSources_t {
    bool bHistory = true;
    bool bFuture = true;
    bool bHeld = false;
};

/// The moment that the sample describes.
double GetSampleTime(const PoseSample_t& sample);

/// The stored sample nearest to the time, where it lies in the block, for a caller that holds the
/// lock while it reads it: its bools may hold any byte and its numbers anything. An invalid sample
/// for an index out of range.
const PoseSample_t& FindStoredPoseSample(const TrackingState_t& state,
                                         vr::TrackedDeviceIndex_t unDevice, double flTime,
                                         SampleSources_t sources);

/// A copy of the stored sample nearest to the time, which readers may trust; see ReadShared.
PoseSample_t FindPoseSampleForTime(const TrackingState_t& state, vr::TrackedDeviceIndex_t unDevice,
                                   double flTime, SampleSources_t sources);

/// The head's pose in raw tracking space at the sample's own time.
vr::HmdMatrix34_t GetSampleTransform(const PoseSample_t& sample);

/// The sample carried on to the time at constant velocity, in the target space. An invalid sample,
/// or one that is not sound, gives the identity. The sample may be one that lies in the block,
/// read in place.
vr::TrackedDevicePose_t ComputePredictedPose(double flTime, const vr::HmdMatrix34_t& targetFromRaw,
                                             const TrackedDeviceRecord_t& device,
                                             const PoseSample_t& sample,
                                             PredictionLimits_t limits = {});

/// Orders the tracked devices whose class the filter accepts by their direction from a reference
/// device: behind it, then to its right, in front and to its left. Fills in as many as fit, and
/// returns how many there are.
uint32_t SortTrackedDevicesRelativeTo(const TrackingState_t& state,
                                      const std::function<bool(vr::ETrackedDeviceClass)>& filter,
                                      std::span<vr::TrackedDeviceIndex_t> sorted,
                                      vr::TrackedDeviceIndex_t unReference, bool bIncludeInactive);
