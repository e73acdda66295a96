#pragma once

#include "hubctl/options.h"
#include "tandril/tandril_api.h"

#include <array>
#include <cstdio>

/// Connects on the first call, and prints why that fails. Later calls repeat the first answer.
bool EnsureRuntimeInitialized(vr::EVRApplicationType eType);

/// For a command that failed, said so, and lets the later commands run: the tool then ends
/// with 1, whatever ran after it.
void NoteFailedCommand();
bool HasFailedCommand();

/// Null, with a line that says so, when the runtime does not offer it.
template <typename Interface>
Interface* GetInterface(const char* pchVersion, const char* pchWhat) {
    vr::EVRInitError eError = vr::VRInitError_None;
    void* pInterface = vr::VR_GetGenericInterface(pchVersion, &eError);
    if (!pInterface)
        printf("Unable to get %s interface: %s\n", pchWhat, vr::VR_GetVRInitErrorAsSymbol(eError));
    return static_cast<Interface*>(pInterface);
}

using Poses_t = std::array<vr::TrackedDevicePose_t, vr::k_unMaxTrackedDeviceCount>;

/// For the origin and prediction time of the options.
Poses_t GetPoses(const Options_t& options);

/// Empty when the device lacks it.
std::string GetStringProperty(vr::TrackedDeviceIndex_t unDevice,
                              vr::ETrackedDeviceProperty eProperty);

/// Each is the invalid index when there is none.
vr::TrackedDeviceIndex_t FindFirstController();
vr::TrackedDeviceIndex_t FindFirstPlaybackDevice();

constexpr vr::TrackedDeviceIndex_t DeviceOr(vr::TrackedDeviceIndex_t unDevice,
                                            vr::TrackedDeviceIndex_t unFallback) {
    return unDevice != vr::k_unTrackedDeviceIndexInvalid ? unDevice : unFallback;
}

/// Empties the event queue, and tells whether it held an event of that type.
bool DrainEvents(vr::EVREventType eSought);
