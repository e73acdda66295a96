#pragma once

#include "trackhub/drivers/prediction/motionstate.h"
#include "vrcommon/sharedstate/trackingstate.h"

/// Where the head is in world space at each of the next grid steps.
using PredictedPath_t = std::array<Motion_t, TrackingState_t::k_unFutureLength>;
using FutureSamples_t = std::array<PoseSample_t, TrackingState_t::k_unFutureLength>;

/// Carries the pose on at its velocities, each step corrected by the network's outputs.
PredictedPath_t DecodePrediction(const vr::TrackedDevicePose_t& pose,
                                 const CPosePredictionNetwork::Outputs_t& outputs);

/// The path as the driver would have reported it, with velocities from its differences. It starts
/// from `now` at that tick; `newest` gives the driver's transforms and all other fields.
FutureSamples_t MakeFutureSamples(const Motion_t& now, int64_t nTicks, const PredictedPath_t& path,
                                  const PoseSample_t& newest);
