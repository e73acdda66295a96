#pragma once

#include "gpu/device.h"
#include "tandril/internal/rendermodelsinternal.h"
#include "vrcommon/images/textureimage.h"

#include <string>

/// Reads an image file as sRGB with the mips and premultiplication that the options ask for.
/// For a device it prefers a ".dds" file of the same name and compresses what is large.
/// Slow; logs why it fails.
std::optional<TextureImage_t> LoadTextureData(const std::string& sPath,
                                              const vr::TextureOptions_t& options, bool bForDevice);

/// Uses the device's immediate context. Null on failure.
gpu::CRef<gpu::ITexture> CreateDeviceTexture(gpu::IDevice& device, const TextureImage_t& image,
                                             const std::string& sPath);
