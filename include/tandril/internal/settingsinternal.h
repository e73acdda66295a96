#pragma once

#include "tandril/settings.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vr {

/// What the runtime's own code needs of the settings beyond `IVRSettings`.
class IVRSettingsInternal {
public:
    virtual void GetKeysInSection(const char* pchSection, std::vector<std::string>* pKeys,
                                  EVRSettingsError* peError = nullptr) = 0;
    /// Gives the store's type code of the value; false when the key has no value.
    virtual bool GetValueType(int32_t* pnType, const char* pchSection, const char* pchKey) = 0;
    virtual void SetNumeric(const char* pchSection, const char* pchKey, double flValue,
                            EVRSettingsError* peError = nullptr) = 0;
    virtual double GetNumeric(const char* pchSection, const char* pchKey,
                              EVRSettingsError* peError = nullptr) = 0;

protected:
    ~IVRSettingsInternal() = default;
};

inline constexpr char IVRSettingsInternal_Version[] = "IVRSettingsInternal_001";

} // namespace vr
