#pragma once

#include "gpu/device.h"

#include <cstdint>
#include <vector>

namespace support {

/// The brightness of a textured scene at a point: smooth noise without repeats, from a hashed
/// lattice in two octaves. Defined between pixels, so that a pan may be by part of a pixel.
double PannedSceneLuma(double x, double y);

/// The scene moved right by `flDx` and down by `flDy`, one byte a pixel, rows `unRowPitch` apart
/// with the bytes past the width set to 0xff.
std::vector<uint8_t> PannedPicture(uint32_t unWidth, uint32_t unHeight, double flDx, double flDy,
                                   uint32_t unRowPitch);

/// The same picture in a texture of the device, grey in RGBA, or luma in R8 or NV12, for the GPU to
/// use as `unBindFlags` say.
gpu::CRef<gpu::ITexture> MakePannedTexture(gpu::IDevice& device, uint32_t unWidth,
                                           uint32_t unHeight, double flDx, double flDy,
                                           gpu::EFormat eFormat, uint32_t unBindFlags = 0);

} // namespace support
