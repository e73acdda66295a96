#pragma once

#include "gpu/resource.h"
#include "motionmatch/blockmatcher.h"

#include <optional>

/// A picture's brightness, rows packed, as the engines' stand-ins match it.
struct LumaPicture_t {
    std::vector<uint8_t> pixels;
    uint32_t unWidth = 0;
    uint32_t unHeight = 0;

    LumaImage_t View() const { return {pixels, unWidth, unHeight, unWidth}; }
};

/// Reads textures back through their device's immediate context, so on the thread that owns that
/// context, and waits for the GPU. NV12 gives its luma plane, R8 itself, 8-bit RGBA and BGRA their
/// luma; other formats give nothing. The staging texture is kept for the next picture of the same
/// shape, since an engine reads the same texture each frame.
class CLumaReader {
public:
    std::optional<LumaPicture_t> Read(gpu::ITexture& texture);

private:
    /// One like the texture, for the CPU to read; false when none can be made.
    bool MatchStaging(gpu::ITexture& texture);

    gpu::CRef<gpu::ITexture> m_pStaging;
};

/// The luma of pixels in memory, of the formats that CLumaReader takes; NV12 is its luma plane.
std::optional<LumaPicture_t> LumaFromRows(gpu::EFormat eFormat, const uint8_t* pRows,
                                          size_t unRowPitch, uint32_t unWidth, uint32_t unHeight);
