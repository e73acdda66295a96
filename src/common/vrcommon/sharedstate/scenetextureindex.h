#pragma once

#include "tandril/textures.h"

#include <array>
#include <bit>

/// The shared constant buffer through which an application says which texture of its sets holds its
/// newest finished frame. It is written on the GPU's timeline, behind that frame's copies.
/// Matrices are stored transposed, that is column by column, as shaders take them.
struct SceneTextureIndexConstantBuffer_t {
    struct Eye_t {
        vr::HmdMatrix44_t matProjection;
        vr::HmdMatrix44_t matInverseProjection;
        vr::HmdMatrix44_t matEyeToWorld; ///< The pose that the eye was rendered from.
        vr::HmdMatrix44_t matWorldToEye;
        vr::HmdMatrix44_t matParameters; ///< See BuildEyeParameterMatrix.

        uint32_t GetSubmitFlags() const { return std::bit_cast<uint32_t>(matParameters.m[0][3]); }
    };

    struct Entry_t {
        uint32_t unFrameId;
        uint32_t unTargetVsyncId;
        uint32_t unPredictedVsyncId;
        uint32_t unPadding;
        uint64_t ulUserData;
        uint64_t ulPadding;
        std::array<Eye_t, 2> eyes;
    };

    uint32_t unCurrentIndex; ///< Of the entry and of the textures. Readers must bound it.
    std::array<uint32_t, 3> padding;
    std::array<Entry_t, vr::SharedTextureSet_t::k_unTextureCount> entries;
};
static_assert(sizeof(SceneTextureIndexConstantBuffer_t::Entry_t) == 672);
static_assert(sizeof(SceneTextureIndexConstantBuffer_t) == 2032);

/// What an entry is made from. Matrices are row-major here.
struct SceneTextureFrame_t {
    struct Eye_t {
        vr::HmdMatrix34_t xfEyeToWorld{};
        vr::HmdMatrix44_t matProjection{};
        vr::HmdVector4_t vExtra{}; ///< Counts only with Submit_TextureWithExtendedValues.
        vr::VRTextureBounds_t bounds = vr::k_fullTextureBounds;
        vr::EVRSubmitFlags eFlags = vr::Submit_Default;
    };

    uint32_t unFrameId = 0;
    uint32_t unTargetVsyncId = 0;
    uint32_t unPredictedVsyncId = 0;
    uint32_t unIndex = 0; ///< Taken modulo the number of entries.
    uint64_t ulUserData = 0;
    std::array<Eye_t, 2> eyes;
};

/// A shader reads its rows as: the extra vector; the bounds; their centre and half size; the
/// flags' bits.
vr::HmdMatrix44_t BuildEyeParameterMatrix(const vr::HmdVector4_t& vExtra,
                                          const vr::VRTextureBounds_t& bounds,
                                          vr::EVRSubmitFlags eFlags);

/// Writes the frame's entry and makes it the current one. A singular matrix gets the identity as
/// its inverse.
void BuildTextureIndexEntry(SceneTextureIndexConstantBuffer_t& block,
                            const SceneTextureFrame_t& frame);
