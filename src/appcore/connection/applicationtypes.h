#pragma once

#include "tandril/applicationenums.h"
#include "tandril/initerror.h"

#include <algorithm>
#include <initializer_list>

constexpr bool IsTypeAmong(vr::EVRApplicationType eType,
                           std::initializer_list<vr::EVRApplicationType> types) {
    return std::ranges::find(types, eType) != types.end();
}

/// Whether the store knows such a process as a game, and not as an overlay.
constexpr bool IsStoreGameType(vr::EVRApplicationType eType) {
    return IsTypeAmong(eType, {vr::VRApplication_Scene, vr::VRApplication_OpenXRInstance,
                               vr::VRApplication_OpenXRScene});
}

/// Whether the server refused because it is servicing the hardware, and must be left to do so.
constexpr bool IsServerBusyError(vr::EVRInitError eError) {
    return eError >= vr::VRInitError_Init_RebootingBusy &&
           eError <= vr::VRInitError_Init_USBServiceBusy;
}
