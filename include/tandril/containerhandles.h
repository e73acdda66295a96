#pragma once

#include "tandril/handles.h"

#include <cstdint>

namespace vr {

/// The high word of a property container's handle, and what the low word then counts.
enum EPropertyContainerKind : uint32_t {
    ContainerKind_Invalid = 0,
    ContainerKind_TrackedDevice = 1,         ///< Device index.
    ContainerKind_Driver = 2,                ///< Driver index.
    ContainerKind_TrackedDeviceOverride = 3, ///< Device index.
    ContainerKind_ResourceMap = 4,
    ContainerKind_PathAliasInfo = 5,
    ContainerKind_System = 6,
    ContainerKind_ClientConnection = 7, ///< Process id.
    ContainerKind_IOBuffer = 8,         ///< Checksum of the path.
    ContainerKind_FixedSize = 9,
    ContainerKind_BlockQueue = 10,
};

constexpr PropertyContainerHandle_t MakeContainerHandle(EPropertyContainerKind eKind,
                                                        uint32_t unNumber) {
    return uint64_t{eKind} << 32 | unNumber;
}

constexpr EPropertyContainerKind GetContainerKind(PropertyContainerHandle_t ulContainer) {
    return EPropertyContainerKind(ulContainer >> 32);
}

constexpr uint32_t GetContainerNumber(PropertyContainerHandle_t ulContainer) {
    return uint32_t(ulContainer);
}

/// What each alias and wildcard path resolves to.
inline constexpr auto k_ulPathAliasInfoContainer =
    MakeContainerHandle(ContainerKind_PathAliasInfo, 0);
/// The system-wide values that are addressed by path.
inline constexpr auto k_ulRootPathContainer = MakeContainerHandle(ContainerKind_System, 0);
inline constexpr auto k_ulSpatialAnchorDescriptorContainer =
    MakeContainerHandle(ContainerKind_System, 1);
inline constexpr auto k_ulSpatialAnchorPoseContainer = MakeContainerHandle(ContainerKind_System, 2);
inline constexpr auto k_ulDisplayRedirectContainer = MakeContainerHandle(ContainerKind_System, 3);

} // namespace vr
