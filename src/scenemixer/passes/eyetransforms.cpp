/*
 * Builds the poses and matrices that place an eye, and the faces of a skybox, in standing space.
 * ComputeEyePose stacks the head's pose on ComputeEyeToHead, and UpdateEyeFrameConstants inverts
 * the result into a view matrix, choosing the eye's rotation and the projection by the same flag
 * so that they match.
 */
#include "scenemixer/passes/eyetransforms.h"

#include <algorithm>

using namespace vr;

namespace {

HmdVector4_t GetPosition(const HmdMatrix44_t& matPose) {
    return {{matPose.m[0][3], matPose.m[1][3], matPose.m[2][3], 1}};
}

} // namespace

HmdMatrix44_t ComputeEyeToHead(const RenderFrameState::Eye_t& eye, bool bWithEyeRotation) {
    if (!bWithEyeRotation)
        return eye.matEyeToHead;
    HmdMatrix44_t matRotation = k_identityMatrix44;
    for (int nRow = 0; nRow < 3; ++nRow)
        std::ranges::copy(eye.matRotation.m[nRow], matRotation.m[nRow]);
    // The rotation applies first, about the eye's own origin, so it turns the view without moving
    // the eye.
    return eye.matEyeToHead * matRotation;
}

HmdMatrix44_t ComputeEyePose(EVREye eEye, const RenderFrameState& frame, bool bWithEyeRotation) {
    return Matrix44_FromMatrix34(frame.xfHead) *
           ComputeEyeToHead(frame.eyes[eEye], bWithEyeRotation);
}

void UpdateEyeFrameConstants(WVPConstants_t& constants, EVREye eEye, const RenderFrameState& frame,
                             const DistortionSurface_t& surface, bool bCompositorView) {
    const HmdMatrix44_t matPose = ComputeEyePose(eEye, frame, bCompositorView);
    constants.vHeadPosition = GetPosition(Matrix44_FromMatrix34(frame.xfHead));
    constants.vEyePosition = GetPosition(matPose);
    // A pose that cannot be inverted gives an identity view. The view is transposed for the
    // constants here, while the projections below are copied as they are stored.
    constants.matView = constants.matSecondView =
        Matrix44_Transpose(Matrix44_Invert(matPose).value_or(k_identityMatrix44));
    constants.matProjection = constants.matSecondProjection =
        bCompositorView ? surface.projections.matCompositorProjectionT
                        : surface.projections.matSystemProjectionT;

    if (eEye == Eye_Left) {
        const auto [flX, flY, flWidth, flHeight] = surface.viewport;
        constants.vLeftViewport = {{flX, flY, flWidth, flHeight}};
        constants.vDepthRange = {{0, 1}};
    } else {
        const HmdMatrix44_t matLeft = ComputeEyeToHead(frame.eyes[Eye_Left], bCompositorView);
        const HmdMatrix44_t matRight = ComputeEyeToHead(frame.eyes[Eye_Right], bCompositorView);
        // Read from the right: from the left eye to the head, then by the inverse into the right
        // eye. This inverse holds only for a rigid transform.
        constants.matLeftToRight =
            Matrix44_Transpose(Matrix34_InvertRigidTo44(Matrix34_FromMatrix44(matRight)) * matLeft);
    }
}

// For example, face 2 takes (0, 0, 0) to (-0.5, 0, 0) and turns its +z to +x; vCenter is then
// added.
HmdMatrix44_t GetSkyboxFaceMatrix(uint32_t unFace, const HmdVector3_t& vCenter) {
    constexpr HmdMatrix34_t k_faces[] = {
        {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, -0.5f}}},
        {{{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0.5f}}},
        {{{0, 0, 1, -0.5f}, {0, 1, 0, 0}, {-1, 0, 0, 0}}},
        {{{0, 0, -1, 0.5f}, {0, 1, 0, 0}, {1, 0, 0, 0}}},
        {{{1, 0, 0, 0}, {0, 0, -1, 0.5f}, {0, 1, 0, 0}}},
        {{{1, 0, 0, 0}, {0, 0, 1, -0.5f}, {0, -1, 0, 0}}},
    };
    return Matrix44_FromMatrix34(Matrix34_FromTranslation(vCenter) * (unFace < std::size(k_faces)
                                                                          ? k_faces[unFace]
                                                                          : k_identityMatrix34));
}
