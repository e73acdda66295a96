#pragma once

#include "motionmatch/blockmatcher.h"

#include <optional>

namespace gpu {
enum class EFormat : uint32_t;
class ITexture;
} // namespace gpu

/// A picture's brightness, rows packed, as the engines' stand-ins match it.
struct LumaPicture_t {
    std::vector<uint8_t> pixels;
    uint32_t unWidth = 0;
    uint32_t unHeight = 0;

    LumaImage_t View() const { return {pixels, unWidth, unHeight, unWidth}; }
};

/// Reads a texture back through its device's immediate context, so on the thread that owns that
/// context, and waits for the GPU. NV12 gives its luma plane, R8 itself, 8-bit RGBA and BGRA their
/// luma; other formats give nothing.
std::optional<LumaPicture_t> ReadLuma(gpu::ITexture& texture);

/// The luma of pixels in memory, of the formats that ReadLuma takes; NV12 is its luma plane.
std::optional<LumaPicture_t> LumaFromRows(gpu::EFormat eFormat, const uint8_t* pRows,
                                          size_t unRowPitch, uint32_t unWidth, uint32_t unHeight);
