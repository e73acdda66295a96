#pragma once

#include "scenemixer/passes/distortionsurfaces.h"
#include "scenemixer/passes/renderframestate.h"

/// From the eye to the head; with its rotation, from the lens to the head.
vr::HmdMatrix44_t ComputeEyeToHead(const RenderFrameState::Eye_t& eye, bool bWithEyeRotation);

/// The same, to standing space.
vr::HmdMatrix44_t ComputeEyePose(vr::EVREye eEye, const RenderFrameState& frame,
                                 bool bWithEyeRotation);

/// Writes the eye's view. The compositor's view is that of the lens; the other one is what
/// applications render. The viewport comes with the left eye, and left-to-right with the right one.
void UpdateEyeFrameConstants(WVPConstants_t& constants, vr::EVREye eEye,
                             const RenderFrameState& frame, const DistortionSurface_t& surface,
                             bool bCompositorView);

/// Puts a face of a unit cube around the centre, with its +z inwards. The faces are front, back,
/// left, right, top and bottom; any other is put at the centre.
vr::HmdMatrix44_t GetSkyboxFaceMatrix(uint32_t unFace, const vr::HmdVector3_t& vCenter);
