/*
 * Stands between one driver and the shared settings, offering the same interface. Reads, error
 * names and section removal go straight through; setting or removing a single key first asks
 * IsWriteAllowed, and a refused call ends without reaching the settings. So an error comes from
 * one of two places: the check when it refuses, the settings otherwise.
 */
#pragma once

#include "tandril/settings.h"

#include <string>

/// The server's settings as a driver gets them: it cannot change the user's choice of resolution.
class CVRDriverSettingsLatest final : public vr::IVRSettings {
public:
    using Error = vr::EVRSettingsError;

    // The name becomes this object's own, while the settings are kept by reference and have to
    // outlive it.
    CVRDriverSettingsLatest(vr::IVRSettings& settings, std::string sDriverName)
        : m_settings(settings), m_sDriverName(std::move(sDriverName)) {}

    const char* GetSettingsErrorName(Error eError) override {
        return m_settings.GetSettingsErrorName(eError);
    }

    // When the check refuses, it has already filled peError, so nothing more is done here. A new
    // setter needs the same guard.
    void SetBool(const char* pchSection, const char* pchKey, bool bValue, Error* peError) override {
        if (IsWriteAllowed(pchSection, pchKey, peError))
            m_settings.SetBool(pchSection, pchKey, bValue, peError);
    }
    void SetInt32(const char* pchSection, const char* pchKey, int32_t nValue,
                  Error* peError) override {
        if (IsWriteAllowed(pchSection, pchKey, peError))
            m_settings.SetInt32(pchSection, pchKey, nValue, peError);
    }
    void SetFloat(const char* pchSection, const char* pchKey, float flValue,
                  Error* peError) override {
        if (IsWriteAllowed(pchSection, pchKey, peError))
            m_settings.SetFloat(pchSection, pchKey, flValue, peError);
    }
    void SetString(const char* pchSection, const char* pchKey, const char* pchValue,
                   Error* peError) override {
        if (IsWriteAllowed(pchSection, pchKey, peError))
            m_settings.SetString(pchSection, pchKey, pchValue, peError);
    }

    // Reads skip the check, since protection is about changes: a driver can see a value that it
    // may not set.
    bool GetBool(const char* pchSection, const char* pchKey, Error* peError) override {
        return m_settings.GetBool(pchSection, pchKey, peError);
    }
    int32_t GetInt32(const char* pchSection, const char* pchKey, Error* peError) override {
        return m_settings.GetInt32(pchSection, pchKey, peError);
    }
    float GetFloat(const char* pchSection, const char* pchKey, Error* peError) override {
        return m_settings.GetFloat(pchSection, pchKey, peError);
    }
    void GetString(const char* pchSection, const char* pchKey, char* pchValue, uint32_t unValueSize,
                   Error* peError) override {
        m_settings.GetString(pchSection, pchKey, pchValue, unValueSize, peError);
    }

    /// Only single keys are protected.
    void RemoveSection(const char* pchSection, Error* peError) override {
        m_settings.RemoveSection(pchSection, peError);
    }
    // Removing one key counts as a write and passes the same check.
    void RemoveKeyInSection(const char* pchSection, const char* pchKey, Error* peError) override {
        if (IsWriteAllowed(pchSection, pchKey, peError))
            m_settings.RemoveKeyInSection(pchSection, pchKey, peError);
    }

private:
    /// Logs and reports a refusal.
    bool IsWriteAllowed(const char* pchSection, const char* pchKey, Error* peError) const;

    vr::IVRSettings& m_settings;
    // Used just in the log line of a refusal; the check itself does not depend on which driver
    // asks.
    std::string m_sDriverName;
};
