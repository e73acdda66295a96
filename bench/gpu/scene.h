/*
 * Holds the draw count, sizes, transforms, shader code and texture description shared by both
 * scenes, so that their timings compare equal work.
 */
#pragma once

#include "gpu/device.h"

/// The job that both sides record: each draw has a transform and a texture other than the last.
inline constexpr uint32_t k_unDraws = 1000;
inline constexpr uint32_t k_unTextures = 16;
inline constexpr uint32_t k_unSize = 64;

using Transform_t = std::array<float, 16>;

// Draws differ only in the horizontal shift, which runs from 0 up to 0.999: draw 250 gets 0.25.
// The scale is a tenth, with y flipped.
inline Transform_t GetTransform(uint32_t unDraw) {
    const float flX = static_cast<float>(unDraw) / k_unDraws;
    return {0.1f, 0, 0, 0, 0, -0.1f, 0, 0, 0, 0, 1, 0, flX, 0, 0, 1};
}

inline constexpr uint32_t k_vertexCode[] = {
#include "sprite.vert.inc"
};
inline constexpr uint32_t k_pixelCode[] = {
#include "sprite.frag.inc"
};

inline gpu::CRef<gpu::ITexture> CreateSceneTexture(gpu::IDevice& device, uint32_t unMiscFlags) {
    return device.CreateTexture({.unWidth = k_unSize,
                                 .unHeight = k_unSize,
                                 .eFormat = gpu::EFormat::R8G8B8A8_UNorm,
                                 .unBindFlags = gpu::Bind_ShaderResource | gpu::Bind_RenderTarget,
                                 .unMiscFlags = unMiscFlags});
}
