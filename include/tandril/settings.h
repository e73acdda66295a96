#pragma once

#include "tandril/errors.h"

#include <cstdint>

namespace vr {

/// The user's settings over the defaults, by section and key.
class IVRSettings {
public:
    virtual const char* GetSettingsErrorName(EVRSettingsError eError) = 0;

    virtual void SetBool(const char* pchSection, const char* pchKey, bool bValue,
                         EVRSettingsError* peError = nullptr) = 0;
    virtual void SetInt32(const char* pchSection, const char* pchKey, int32_t nValue,
                          EVRSettingsError* peError = nullptr) = 0;
    virtual void SetFloat(const char* pchSection, const char* pchKey, float flValue,
                          EVRSettingsError* peError = nullptr) = 0;
    virtual void SetString(const char* pchSection, const char* pchKey, const char* pchValue,
                           EVRSettingsError* peError = nullptr) = 0;

    virtual bool GetBool(const char* pchSection, const char* pchKey,
                         EVRSettingsError* peError = nullptr) = 0;
    /// Rounds half away from zero.
    virtual int32_t GetInt32(const char* pchSection, const char* pchKey,
                             EVRSettingsError* peError = nullptr) = 0;
    virtual float GetFloat(const char* pchSection, const char* pchKey,
                           EVRSettingsError* peError = nullptr) = 0;
    virtual void GetString(const char* pchSection, const char* pchKey, char* pchValue,
                           uint32_t unValueSize, EVRSettingsError* peError = nullptr) = 0;

    virtual void RemoveSection(const char* pchSection, EVRSettingsError* peError = nullptr) = 0;
    virtual void RemoveKeyInSection(const char* pchSection, const char* pchKey,
                                    EVRSettingsError* peError = nullptr) = 0;

    virtual ~IVRSettings() = default;
};

inline constexpr char IVRSettings_Version[] = "IVRSettings_003";

} // namespace vr
