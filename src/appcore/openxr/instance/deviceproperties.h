#pragma once

#include "tandril/system.h"
#include "vrcommon/context/interfacecontext.h"

#include <string>

// What the runtime asks about devices. All of these need an instance with a system.

/// Empty when the device has no such property.
inline std::string GetTrackedDeviceStringProperty(vr::TrackedDeviceIndex_t unDevice,
                                                  vr::ETrackedDeviceProperty eProperty) {
    vr::IVRSystem& system = *vr_internal::VRSystem();
    std::string sValue(system.GetStringTrackedDeviceProperty(unDevice, eProperty, nullptr, 0), 0);
    system.GetStringTrackedDeviceProperty(unDevice, eProperty, sValue.data(), sValue.size());
    return sValue.c_str();
}

inline bool GetHeadsetBool(vr::ETrackedDeviceProperty eProperty) {
    return vr_internal::VRSystem()->GetBoolTrackedDeviceProperty(vr::k_unTrackedDeviceIndex_Hmd,
                                                                 eProperty);
}

/// In hertz.
inline float GetDisplayFrequency(vr::ETrackedPropertyError* peError = nullptr) {
    return vr_internal::VRSystem()->GetFloatTrackedDeviceProperty(
        vr::k_unTrackedDeviceIndex_Hmd, vr::Prop_DisplayFrequency_Float, peError);
}

inline vr::EDeviceActivityLevel GetHeadsetActivityLevel() {
    return vr_internal::VRSystem()->GetTrackedDeviceActivityLevel(vr::k_unTrackedDeviceIndex_Hmd);
}

/// In nanoseconds; that of 90 Hz for a headset that does not say.
inline int64_t GetDisplayPeriod() {
    const float flFrequency = GetDisplayFrequency();
    return int64_t(1e9 / (flFrequency > 1 ? flFrequency : 90));
}
