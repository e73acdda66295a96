#pragma once

#include "scenemixer/frameloop/framemanager.h"
#include "scenemixer/passes/distortparams.h"

class CComposition;

/// The scene application's newest frame.
struct SceneFrame_t {
    SceneInfo_t scene;
    PerEye_t<SceneLayer_t> layers;
    bool bNew = false; ///< It was submitted since the last cycle.
};

// The caller holds the block's lock.

/// From then on the frame is no longer new.
SceneFrame_t TakeSceneFrame(CompositorSharedState_t& state);

SubmissionSlot_t GetNewestSubmission(const CompositorSharedState_t& state);

/// Tells the passes which head poses the frame was rendered with. Needs no lock.
void SetEyeTransforms(CComposition& composition, const SubmissionSlot_t& submission,
                      vr::ETrackingUniverseOrigin eOrigin);

/// The application's own share of a timing record. Its moments count from the record's system time.
void CopyClientTiming(vr::FrameTiming_t& timing, const SubmissionSlot_t& submission);
