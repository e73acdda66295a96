#pragma once

#include "gpu/device.h"

// These copy on the immediate context of the texture's own device, and wait for the GPU.

/// Rows are tightly packed. False, with nothing written, when they do not fit or cannot be read.
bool ReadSubresource(gpu::ITexture& texture, uint32_t unSubresource, std::span<uint8_t> pixels);

/// Writes an opaque picture of the texels, which eFormat tells the type of. NV12 shows as its luma,
/// and R16G16B16A16_SInt as the motion vectors and costs that it holds. Logs a failure.
bool WriteSubresourceToPNG(gpu::ITexture& texture, uint32_t unSubresource, gpu::EFormat eFormat,
                           const char* pchFileName);
