#pragma once

#include <cstdint>
#include <optional>

// What the GPU makers' libraries know of the headset and the graphics card, for any process. Each
// answers false where its library is missing or knows no such display, and then leaves its out
// values alone.

/// The EDID vendor id of this system's own headsets, which some displays report as 0.
inline constexpr int32_t k_nOwnHeadsetEdidVendorId = 0xAD32; // "LUM"

bool Nv_GetAdapterLuidForEdidVendor(int32_t nEdidVendorId, uint64_t* pulLuid);
bool LiquidVR_GetAdapterLuidForEdidVendor(int32_t nEdidVendorId, uint64_t* pulLuid);

/// In hundredths: 416.16 is 41616. Nothing where the driver interface is missing.
std::optional<uint32_t> Nv_GetDriverVersion();

/// Whether the driver can estimate motion for motion smoothing: on a system newer than Windows 8's
/// generation, unless LUMETRA_MOTION_SMOOTHING_WIN7=1 says to skip that, and from driver 416.16 on.
bool IsNvidiaMotionSmoothingSupported();
/// Whether the other maker's library may estimate motion: from Windows 8's generation on, or
/// with that same variable.
bool IsLiquidVRMotionSmoothingSupported();

/// Whether the display libraries of that maker know a headset of this EDID vendor.
bool Nv_HasDirectModeDisplay(int32_t nEdidVendorId);
bool LiquidVR_HasDirectModeDisplay(int32_t nEdidVendorId);

/// Tells the driver that this process's scene is now the one in the headset (0), so that it may
/// schedule the process's GPU work as the compositor's client. The driver's status.
int32_t Nv_SetSceneFocusState(uint32_t unFlag);

/// Whether the display library of the second maker has signalled since the last call; the flag goes
/// back to clear as it is read.
bool LiquidVR_TakeSignal();
