#pragma once

#include "tandril/containerhandles.h"

/// The invalid index for any container but a tracked device's.
constexpr vr::TrackedDeviceIndex_t
PropertyContainerToDeviceIndex(vr::PropertyContainerHandle_t ulContainer) {
    const bool bIsDevice = vr::GetContainerKind(ulContainer) == vr::ContainerKind_TrackedDevice &&
                           vr::GetContainerNumber(ulContainer) < vr::k_unMaxTrackedDeviceCount;
    return bIsDevice ? vr::GetContainerNumber(ulContainer) : vr::k_unTrackedDeviceIndexInvalid;
}

/// The kind as the web interface shows it; empty for the kinds that it has no name for.
constexpr const char* GetContainerKindName(vr::EPropertyContainerKind eKind) {
    switch (eKind) {
    case vr::ContainerKind_TrackedDevice:
        return "tracked_device";
    case vr::ContainerKind_Driver:
        return "driver";
    case vr::ContainerKind_TrackedDeviceOverride:
        return "tracked_device_override";
    case vr::ContainerKind_ResourceMap:
        return "resource_map";
    case vr::ContainerKind_PathAliasInfo:
        return "path_alias_info";
    case vr::ContainerKind_System:
        return "root_path";
    case vr::ContainerKind_ClientConnection:
        return "client_connection";
    case vr::ContainerKind_IOBuffer:
        return "iobuffer";
    default:
        return "";
    }
}
