/*
 * Keeps, for each eye, a short running mean of the depth at which the user's gaze point lands in
 * that eye's projection. Update filters the gaze samples, projects the accepted point for both
 * eyes, limits the depth and pushes it into the eye's window; Get averages what the window holds.
 * The lower limit comes from the presented frame's near plane, met by a ray along the gaze.
 */
#include "scenemixer/passes/reprojectiondepth.h"

#include "scenemixer/passes/eyetransforms.h"
#include "scenemixer/passes/passsupport.h"
#include "vrcore/tracing.h"

#include <algorithm>

using namespace vr;

namespace {

constexpr float k_flLargestUncertainty = 0.1f;

/// Where the eye's gaze meets the near plane of the application's frame, in head space.
std::optional<HmdVector3_t>
FindNearPlaneHit(EVREye eEye, const RenderFrameState& frame,
                 const SceneTextureIndexConstantBuffer_t::Eye_t& scene) {
    // The block holds its matrices transposed, so they are turned back before use. The result is
    // the pose the application rendered from, in standing space.
    const HmdMatrix34_t xfScene = frame.xfStandingFromTracking *
                                  Matrix34_FromMatrix44(Matrix44_Transpose(scene.matEyeToWorld));
    // Unprojecting the clip-space origin, at depth 0, gives a point on the near plane. For a plane
    // 0.1 in front of the eye this is -0.1, as eye space looks along negative z.
    const float flNearZ =
        Matrix44_ProjectPoint(Matrix44_Transpose(scene.matInverseProjection), {}).v[2];
    const HmdVector3_t vNormal = Matrix34_GetColumn(xfScene, 2);
    const HmdVector3_t vOnPlane = Matrix34_GetTranslation(xfScene) + vNormal * flNearZ;

    const HmdMatrix34_t xfEye = Matrix34_FromMatrix44(ComputeEyePose(eEye, frame, false));
    const HmdVector3_t vOrigin = Matrix34_GetTranslation(xfEye);
    const HmdVector3_t vGaze = Matrix34_TransformDirection(xfEye, frame.gaze.vDirections[eEye]);
    // Ray against plane: with normal (0,0,1), the plane 0.1 ahead and a gaze of (0,0,-1), this is
    // -0.1 / -1 = 0.1. A gaze parallel to the plane divides by zero and a plane behind the eye
    // gives a negative distance; both are turned away below.
    const float flDistance = Vector_Dot(vNormal, vOnPlane - vOrigin) / Vector_Dot(vNormal, vGaze);
    if (!std::isfinite(flDistance) || flDistance <= 0)
        return std::nullopt;
    return Matrix34_TransformPoint(Matrix34_InvertRigid(frame.xfHead),
                                   vOrigin + vGaze * flDistance);
}

} // namespace

void CReprojectionDepth::Update(const RenderFrameState& frame,
                                const PerEye_t<HmdMatrix44_t>& projections,
                                const SceneTextureIndexConstantBuffer_t& presented) {
    VR_TRACE_SCOPE("CGraphicsDevice::UpdateReprojectionDepth", "%s", "");
    const EyeGazeSample_t& gaze = frame.gaze;
    if (gaze.nTicks == 0) {
        m_depths = {};
        return;
    }
    // The ticks are stored before the uncertainty is judged, so a rejected sample is not looked at
    // again. One unsure eye rejects the sample for both, and the earlier depths stay.
    if (std::exchange(m_nLastGazeTicks, gaze.nTicks) == gaze.nTicks ||
        std::max(Vector_Length(gaze.vUncertainties[Eye_Left]),
                 Vector_Length(gaze.vUncertainties[Eye_Right])) > k_flLargestUncertainty)
        return;

    for (const EVREye eEye : k_bothEyes) {
        const HmdMatrix44_t matClipFromHead =
            projections[eEye] *
            Matrix44_Invert(ComputeEyeToHead(frame.eyes[eEye], true)).value_or(k_identityMatrix44);
        const float flGazeDepth = Matrix44_ProjectPoint(matClipFromHead, gaze.vGazePoint).v[2];
        // std::clamp would pass a NaN through, and it would then spoil the mean.
        if (std::isnan(flGazeDepth))
            continue;

        float flNearest = 0;
        // CSceneTextures sets the index out of range when no frame is known to be presented; the
        // lower limit then stays 0.
        if (presented.unCurrentIndex < presented.entries.size()) {
            const auto& scene = presented.entries[presented.unCurrentIndex].eyes[eEye];
            if (const auto vHit = FindNearPlaneHit(eEye, frame, scene))
                flNearest = std::fmin(
                    std::fmax(Matrix44_ProjectPoint(matClipFromHead, *vHit).v[2], 0.0f), 1.0f);
        }
        // With a near limit of 0.2, a gaze depth of 0.1 is stored as 0.2, and one of 1.3 as 1. The
        // limit was itself held to 0 to 1, as std::clamp needs its lower bound no higher than its
        // upper.
        m_depths[eEye].Push(std::clamp(flGazeDepth, flNearest, 1.0f));
    }
}

// Empty until a sample has been accepted since the last frame without gaze.
std::optional<float> CReprojectionDepth::Get(EVREye eEye) const {
    return m_depths[eEye].GetCount() ? std::optional(m_depths[eEye].GetMean()) : std::nullopt;
}
