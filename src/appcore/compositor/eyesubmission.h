#pragma once

#include "tandril/textures.h"
#include "tandril/tracking.h"

#include <array>
#include <optional>

/// One texture of a frame, as the application hands it in.
struct EyeSubmission_t {
    vr::EVREye eEye = vr::Eye_Left;
    const vr::Texture_t* pTexture = nullptr;
    std::optional<uint32_t> unArrayIndex; ///< Without one, the slice of the eye.
    const vr::VRTextureBounds_t* pBounds = nullptr;
    vr::EVRSubmitFlags eFlags = vr::Submit_Default;
    uint64_t ulUserData = 0; ///< Travels with the frame; OpenXR's display time in ticks.

    std::optional<uint32_t> unLayer; ///< Names the set of shared textures in place of the eye.
    bool bPrepareOnly = false;       ///< Shares a Vulkan texture, and adds nothing to the frame.
};

/// How a frame in one texture of a set is to be read.
struct TextureSetLayer_t {
    struct Eye_t {
        vr::TextureWithExtendedValues_t texture;
        vr::VRTextureBounds_t bounds;
    };

    std::array<Eye_t, 2> eyes;
    vr::EVRSubmitFlags eFlags;
    int64_t nDisplayTicks; ///< When it is expected to be seen.
};

/// They must enclose something, and lie within ±100. The first few that do not are logged.
bool CheckTextureBounds(const vr::VRTextureBounds_t& bounds);

/// A depth texture's projection as the compositor takes it: for depths from 0 to 1, looking along
/// -z.
vr::HmdMatrix44_t NormalizeDepthProjection(vr::HmdMatrix44_t matProjection, vr::ETextureType eType);
