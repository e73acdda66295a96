/*
 * Declares two settings tables with the same twelve operations, which read, write and remove
 * values by section and key. They differ in two ways: version 1 getters take a default, and
 * version 1 alternates getters with setters where version 2 lists the four setters first. The
 * first two and last two entries agree, but those between do not, so the versions cannot share a
 * base for them.
 */
#pragma once

#include "tandril/settings.h"

namespace vr {

/// Its getters take the value to give for a key that has neither a value nor a default.
class IVRSettings_001 {
public:
    virtual const char* GetSettingsErrorName(EVRSettingsError eError) = 0;
    /// Returns `bForce` and does nothing: the server saves settings by itself.
    virtual bool SyncSettings(bool bForce, EVRSettingsError* peError) = 0;
    // Third entry, a place that belongs to SetBool in version 2. Used through the wrong version, a
    // read would turn into a write.
    virtual bool GetBool(const char* pchSection, const char* pchKey, bool bDefault,
                         EVRSettingsError* peError) = 0;
    virtual void SetBool(const char* pchSection, const char* pchKey, bool bValue,
                         EVRSettingsError* peError) = 0;
    virtual int32_t GetInt32(const char* pchSection, const char* pchKey, int32_t nDefault,
                             EVRSettingsError* peError) = 0;
    virtual void SetInt32(const char* pchSection, const char* pchKey, int32_t nValue,
                          EVRSettingsError* peError) = 0;
    virtual float GetFloat(const char* pchSection, const char* pchKey, float flDefault,
                           EVRSettingsError* peError) = 0;
    virtual void SetFloat(const char* pchSection, const char* pchKey, float flValue,
                          EVRSettingsError* peError) = 0;
    // Text is copied into a buffer that the caller owns and whose size it states, so no string has
    // to be released afterwards. The default stands before peError, as in the other getters.
    virtual void GetString(const char* pchSection, const char* pchKey, char* pchValue,
                           uint32_t unValueSize, const char* pchDefault,
                           EVRSettingsError* peError) = 0;
    virtual void SetString(const char* pchSection, const char* pchKey, const char* pchValue,
                           EVRSettingsError* peError) = 0;
    virtual void RemoveSection(const char* pchSection, EVRSettingsError* peError) = 0;
    virtual void RemoveKeyInSection(const char* pchSection, const char* pchKey,
                                    EVRSettingsError* peError) = 0;

protected:
    ~IVRSettings_001() = default;
};

class IVRSettings_002 {
public:
    virtual const char* GetSettingsErrorName(EVRSettingsError eError) = 0;
    virtual bool SyncSettings(bool bForce, EVRSettingsError* peError) = 0;
    // The setters take entries 3 to 6 and the getters 7 to 10; sorting them back into pairs would
    // break callers of this version.
    virtual void SetBool(const char* pchSection, const char* pchKey, bool bValue,
                         EVRSettingsError* peError) = 0;
    virtual void SetInt32(const char* pchSection, const char* pchKey, int32_t nValue,
                          EVRSettingsError* peError) = 0;
    virtual void SetFloat(const char* pchSection, const char* pchKey, float flValue,
                          EVRSettingsError* peError) = 0;
    virtual void SetString(const char* pchSection, const char* pchKey, const char* pchValue,
                           EVRSettingsError* peError) = 0;
    // Without a default argument, a returned false can mean a stored false or a failed read, and
    // peError is what can tell the two apart.
    virtual bool GetBool(const char* pchSection, const char* pchKey, EVRSettingsError* peError) = 0;
    virtual int32_t GetInt32(const char* pchSection, const char* pchKey,
                             EVRSettingsError* peError) = 0;
    virtual float GetFloat(const char* pchSection, const char* pchKey,
                           EVRSettingsError* peError) = 0;
    virtual void GetString(const char* pchSection, const char* pchKey, char* pchValue,
                           uint32_t unValueSize, EVRSettingsError* peError) = 0;
    virtual void RemoveSection(const char* pchSection, EVRSettingsError* peError) = 0;
    virtual void RemoveKeyInSection(const char* pchSection, const char* pchKey,
                                    EVRSettingsError* peError) = 0;

protected:
    ~IVRSettings_002() = default;
};

inline constexpr char IVRSettings_001_Version[] = "IVRSettings_001";
inline constexpr char IVRSettings_002_Version[] = "IVRSettings_002";

} // namespace vr
