#pragma once

#include <cstdint>

namespace vr {

/// A slot in the table of tracked devices.
using TrackedDeviceIndex_t = uint32_t;
inline constexpr TrackedDeviceIndex_t k_unTrackedDeviceIndex_Hmd = 0;
inline constexpr TrackedDeviceIndex_t k_unTrackedDeviceIndexInvalid = 0xFFFFFFFF;
inline constexpr uint32_t k_unMaxTrackedDeviceCount = 64;

/// The high word is the container's kind, the low word its number within that kind.
using PropertyContainerHandle_t = uint64_t;
inline constexpr PropertyContainerHandle_t k_ulInvalidPropertyContainer = 0;

/// A driver is known by the handle of its property container.
using DriverHandle_t = PropertyContainerHandle_t;
/// In place of an index into the list of drivers.
inline constexpr int32_t k_nDriverNone = -1;

using PathHandle_t = uint64_t;
inline constexpr PathHandle_t k_ulInvalidPathHandle = 0;

using VROverlayHandle_t = uint64_t;
inline constexpr VROverlayHandle_t k_ulOverlayHandleInvalid = 0;

using VRInputComponentHandle_t = uint64_t;
inline constexpr VRInputComponentHandle_t k_ulInvalidInputComponentHandle = 0;

/// Names a texture, buffer or semaphore that several processes can open.
using SharedTextureHandle_t = uint64_t;
inline constexpr SharedTextureHandle_t k_ulInvalidSharedTextureHandle = 0;

using SpatialAnchorHandle_t = uint32_t;
inline constexpr SpatialAnchorHandle_t k_unInvalidSpatialAnchorHandle = 0;

using ScreenshotHandle_t = uint32_t;
inline constexpr ScreenshotHandle_t k_unScreenshotHandleInvalid = 0;

using VRNotificationId_t = uint32_t;

} // namespace vr
