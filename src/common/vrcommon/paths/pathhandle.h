#pragma once

#include "tandril/propertyaccessor.h"

#include <cstdint>

// A path handle is, from the top: 4 bits of kind, 28 of the server's process id, and 32 of
// sequence number. Handles are the same in every process, for one run of the server.

enum EPathHandleKind : uint32_t {
    PathHandleKind_Plain = 1,
    PathHandleKind_Alias = 2,    ///< At or below an alias path or an alias root.
    PathHandleKind_Handled = 3,  ///< Below a handler's root; also a handler's identifier.
    PathHandleKind_Wildcard = 4, ///< Has a "*" component.
};

/// The bits below the kind, in the high word of a handle and in a property id.
inline constexpr uint32_t k_unPathKindShift = 28;
inline constexpr uint32_t k_unBelowPathKindMask = (1u << k_unPathKindShift) - 1;

constexpr vr::PathHandle_t MakePathHandle(EPathHandleKind eKind, uint32_t unProcessId,
                                          uint32_t unSequence) {
    const uint64_t ulHighWord = eKind << k_unPathKindShift | (unProcessId & k_unBelowPathKindMask);
    return ulHighWord << 32 | unSequence;
}

constexpr EPathHandleKind GetPathHandleKind(vr::PathHandle_t ulPath) {
    return static_cast<EPathHandleKind>(ulPath >> 32 >> k_unPathKindShift);
}

/// The property under which a container stores the path's value.
constexpr vr::ETrackedDeviceProperty PathHandleToPropertyId(vr::PathHandle_t ulPath) {
    return static_cast<vr::ETrackedDeviceProperty>(GetPathHandleKind(ulPath) << k_unPathKindShift |
                                                   static_cast<uint32_t>(ulPath));
}

/// How an alias-kind path splits. It lies in k_ulPathAliasInfoContainer once the alias is set.
struct PathAliasInfo_t {
    vr::PathHandle_t ulAliasPath;
    vr::PathHandle_t ulRestPath; ///< Invalid for the alias path itself.
};

/// One match of a wildcard. The array of them lies in k_ulPathAliasInfoContainer.
struct PathWildcardEntry_t {
    vr::PathHandle_t ulAliasPath;
    vr::PathHandle_t ulRestPath; ///< Invalid when the wildcard path ends at its "*".
};

namespace vr {
VR_PROPERTY_TYPE(PathAliasInfo_t, k_unPathHandleInfoTag);
VR_PROPERTY_TYPE(PathWildcardEntry_t, k_unWildcardPropertyTag);
} // namespace vr
