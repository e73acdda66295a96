#pragma once

#include "tandril/propertyaccessor.h"
#include "tandril/tracking.h"
#include "vrcommon/context/interfacecontext.h"

/// Nothing on any error.
template <class T>
std::optional<T>
ReadDeviceProperty(vr::ETrackedDeviceProperty eProperty,
                   vr::TrackedDeviceIndex_t unDevice = vr::k_unTrackedDeviceIndex_Hmd) {
    const vr::CPropertyAccessor properties(vr_internal::VRProperties());
    return properties.TryGet<T>(properties.TrackedDeviceToPropertyContainer(unDevice), eProperty);
}

/// "<unknown>" when it cannot be read.
std::string GetModelNumber(vr::TrackedDeviceIndex_t unDevice);

/// The devices that take the headset's picture elsewhere, such as a wireless adapter.
std::vector<vr::TrackedDeviceIndex_t> GetDisplayRedirects();
