/*
 * Turns a frame's row-major matrices, bounds and flags into one entry of the constant buffer that
 * shaders read. BuildTextureIndexEntry picks the entry and fills both eyes through BuildEye, which
 * leaves the last of its five matrices to BuildEyeParameterMatrix.
 */
#include "vrcommon/sharedstate/scenetextureindex.h"

#include "vrcommon/math/matrix44.h"

#include <bit>
#include <cmath>

namespace {

SceneTextureIndexConstantBuffer_t::Eye_t BuildEye(const SceneTextureFrame_t::Eye_t& eye) {
    // Transposing comes first: the inverse of a transposed matrix is the transposed inverse, so
    // both inverses come out in shader order already.
    const vr::HmdMatrix44_t matProjection = Matrix44_Transpose(eye.matProjection);
    const vr::HmdMatrix44_t matPose = Matrix44_Transpose(Matrix44_FromMatrix34(eye.xfEyeToWorld));
    return {matProjection, Matrix44_Invert(matProjection).value_or(k_identityMatrix44), matPose,
            Matrix44_Invert(matPose).value_or(k_identityMatrix44),
            BuildEyeParameterMatrix(eye.vExtra, eye.bounds, eye.eFlags)};
}

} // namespace

vr::HmdMatrix44_t BuildEyeParameterMatrix(const vr::HmdVector4_t& vExtra,
                                          const vr::VRTextureBounds_t& bounds,
                                          vr::EVRSubmitFlags eFlags) {
    const vr::HmdVector4_t vUsed =
        eFlags & vr::Submit_TextureWithExtendedValues ? vExtra : vr::HmdVector4_t{};
    const auto [uMin, vMin, uMax, vMax] = bounds;
    // For uMin 0.25 and uMax 0.75 the centre is 0.5 and the half size 0.25; std::abs keeps that
    // positive for flipped bounds.
    return {{{vUsed.v[0], uMin, (uMin + uMax) / 2, std::bit_cast<float>(eFlags)},
             {vUsed.v[1], vMin, (vMin + vMax) / 2, 0},
             {vUsed.v[2], uMax, std::abs(uMin - uMax) / 2, 0},
             {vUsed.v[3], vMax, std::abs(vMin - vMax) / 2, 0}}};
}

void BuildTextureIndexEntry(SceneTextureIndexConstantBuffer_t& block,
                            const SceneTextureFrame_t& frame) {
    // With three entries, index 4 lands in entry 1.
    block.unCurrentIndex = frame.unIndex % block.entries.size();
    block.entries[block.unCurrentIndex] = {
        .unFrameId = frame.unFrameId,
        .unTargetVsyncId = frame.unTargetVsyncId,
        .unPredictedVsyncId = frame.unPredictedVsyncId,
        .ulUserData = frame.ulUserData,
        .eyes = {BuildEye(frame.eyes[0]), BuildEye(frame.eyes[1])}};
}
