#pragma once

#include "tandril/textures.h"

/// One texture that an application hands in.
struct SharedTextureParams {
    static constexpr uint32_t k_unSliceOfEye = ~0u;

    /// Followed by its pose and depth as the flags say.
    const vr::Texture_t* pTexture = nullptr;
    /// Rewritten to the shared texture's coordinates, and turned upright for OpenGL. Null is the
    /// whole texture; an eye needs them, since its shared texture may be larger than its picture.
    vr::VRTextureBounds_t* pBounds = nullptr;
    vr::EVRSubmitFlags eFlags = vr::Submit_Default;
    uint32_t unSetIndex = 0; ///< Which texture of a set of three to fill, modulo 3.
    uint32_t unArrayIndex = k_unSliceOfEye;
    bool bBothEyes = false; ///< This texture completes a frame.
    /// From 0 on, an eye or layer with a set of three. Each negative number names a single texture.
    int32_t nEye = 0;
    bool* pbCreated = nullptr; ///< Told whether a shared texture was made or resized.
    bool bVulkanOnly = false;  ///< Anything else is Unsupported.
};

/// The compositor's view of a prepared texture.
using SharedHandleRecord = vr::SharedTextureSet_t;

enum class EPrepareResult : uint8_t {
    Done = 0, ///< Also for a texture that cannot be made sense of; it gets no handles.
    WrongAdapter = 1,
    Unsupported = 2,
    SharingFailed = 3, ///< The sync objects or a renderer could not be made.
};

/// The depth record behind a texture; null unless the flags announce one.
inline const vr::TextureDepth_t* GetDepthRecord(const vr::Texture_t& texture,
                                                vr::EVRSubmitFlags eFlags) {
    if (!(eFlags & vr::Submit_TextureWithDepth))
        return nullptr;
    return eFlags & vr::Submit_TextureWithPose
               ? &static_cast<const vr::TextureWithPoseAndDepth_t&>(texture).depth
               : &static_cast<const vr::TextureWithDepth_t&>(texture).depth;
}
