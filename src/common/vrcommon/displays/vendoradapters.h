#pragma once

#include <cstdint>

// Which graphics adapter drives a headset, as the GPU makers' libraries know it. Each answers
// false where its library is missing or knows no such display, and then leaves the LUID alone.

/// The EDID vendor id of this system's own headsets, which some displays report as 0.
inline constexpr int32_t k_nOwnHeadsetEdidVendorId = 0xAD32; // "LUM"

bool Nv_GetAdapterLuidForEdidVendor(int32_t nEdidVendorId, uint64_t* pulLuid);
bool LiquidVR_GetAdapterLuidForEdidVendor(int32_t nEdidVendorId, uint64_t* pulLuid);
