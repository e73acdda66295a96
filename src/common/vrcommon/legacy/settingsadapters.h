#pragma once

#include "tandril/legacy/settings.h"
#include "vrcommon/legacy/versionadapter.h"
#include "vrcore/strings.h"

template <class Interface>
class CEarlierSettings final : public CVersionAdapter<Interface, vr::IVRSettings> {
public:
    using Error = vr::EVRSettingsError;
    using CEarlierSettings::CVersionAdapter::CVersionAdapter;

    const char* GetSettingsErrorName(Error eError) { return m_target.GetSettingsErrorName(eError); }
    bool SyncSettings(bool bForce, Error* peError) {
        if (peError)
            *peError = vr::VRSettingsError_None;
        return bForce;
    }

    void SetBool(const char* pchSection, const char* pchKey, bool bValue, Error* peError) {
        m_target.SetBool(pchSection, pchKey, bValue, peError);
    }
    void SetInt32(const char* pchSection, const char* pchKey, int32_t nValue, Error* peError) {
        m_target.SetInt32(pchSection, pchKey, nValue, peError);
    }
    void SetFloat(const char* pchSection, const char* pchKey, float flValue, Error* peError) {
        m_target.SetFloat(pchSection, pchKey, flValue, peError);
    }
    void SetString(const char* pchSection, const char* pchKey, const char* pchValue,
                   Error* peError) {
        m_target.SetString(pchSection, pchKey, pchValue, peError);
    }
    void RemoveSection(const char* pchSection, Error* peError) {
        m_target.RemoveSection(pchSection, peError);
    }
    void RemoveKeyInSection(const char* pchSection, const char* pchKey, Error* peError) {
        m_target.RemoveKeyInSection(pchSection, pchKey, peError);
    }

    // The getters of version 2.
    bool GetBool(const char* pchSection, const char* pchKey, Error* peError) {
        return m_target.GetBool(pchSection, pchKey, peError);
    }
    int32_t GetInt32(const char* pchSection, const char* pchKey, Error* peError) {
        return m_target.GetInt32(pchSection, pchKey, peError);
    }
    float GetFloat(const char* pchSection, const char* pchKey, Error* peError) {
        return m_target.GetFloat(pchSection, pchKey, peError);
    }
    void GetString(const char* pchSection, const char* pchKey, char* pchValue, uint32_t unValueSize,
                   Error* peError) {
        m_target.GetString(pchSection, pchKey, pchValue, unValueSize, peError);
    }

    // Those of version 1.
    bool GetBool(const char* pchSection, const char* pchKey, bool bDefault, Error* peError) {
        return GetOr(&vr::IVRSettings::GetBool, pchSection, pchKey, bDefault, peError);
    }
    int32_t GetInt32(const char* pchSection, const char* pchKey, int32_t nDefault, Error* peError) {
        return GetOr(&vr::IVRSettings::GetInt32, pchSection, pchKey, nDefault, peError);
    }
    float GetFloat(const char* pchSection, const char* pchKey, float flDefault, Error* peError) {
        return GetOr(&vr::IVRSettings::GetFloat, pchSection, pchKey, flDefault, peError);
    }
    void GetString(const char* pchSection, const char* pchKey, char* pchValue, uint32_t unValueSize,
                   const char* pchDefault, Error* peError) {
        Error eError = vr::VRSettingsError_None;
        m_target.GetString(pchSection, pchKey, pchValue, unValueSize, &eError);
        if (NeedsDefault(eError, peError) && pchDefault && pchValue && unValueSize > 0)
            SafeStrCopy(pchValue, unValueSize, pchDefault);
    }

private:
    using CEarlierSettings::CVersionAdapter::m_target;

    template <class Getter, class Value>
    Value GetOr(Getter getter, const char* pchSection, const char* pchKey, Value fallback,
                Error* peError) {
        Error eError = vr::VRSettingsError_None;
        const Value value = (m_target.*getter)(pchSection, pchKey, &eError);
        return NeedsDefault(eError, peError) ? fallback : value;
    }

    /// Also reports the error that remains once the caller's default has been used.
    static bool NeedsDefault(Error eError, Error* peError) {
        const bool bUnset = eError == vr::VRSettingsError_UnsetSettingHasNoDefault;
        if (peError)
            *peError = bUnset ? vr::VRSettingsError_None : eError;
        return bUnset;
    }
};

using CVRSettings_001 = CEarlierSettings<vr::IVRSettings_001>;
using CVRSettings_002 = CEarlierSettings<vr::IVRSettings_002>;
