#pragma once

#include "tandril/textures.h"

#include <atomic>

/// The type of the textures that the earliest compositor and overlay interfaces pass without one.
inline std::atomic<vr::ETextureType> g_eEarlierTextureType = vr::TextureType_DirectX;
