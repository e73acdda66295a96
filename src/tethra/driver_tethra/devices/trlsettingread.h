#pragma once

#include "tandril/propertyids.h"
#include "tandril/settings.h"

#include <string>
#include <vector>

/// A text setting, empty when it is missing; *pbFound says which.
inline std::string TRLReadSettingString(vr::IVRSettings& settings, const std::string& sSection,
                                        const char* pchKey, bool* pbFound = nullptr) {
    constexpr uint32_t k_unSettingSize = 4096;
    std::vector<char> buffer(k_unSettingSize, '\0');
    vr::EVRSettingsError eError = vr::VRSettingsError_None;
    settings.GetString(sSection.c_str(), pchKey, buffer.data(), k_unSettingSize, &eError);
    if (pbFound)
        *pbFound = eError == vr::VRSettingsError_None;
    return eError == vr::VRSettingsError_None ? std::string(buffer.data()) : std::string();
}

/// A text setting that a device copies to one of its properties.
struct TRLSettingProperty_t {
    const char* pchKey;
    vr::ETrackedDeviceProperty eProperty;
};
