#pragma once

#include "tandril/settings.h"

#include <memory>

class CSettingsManager;

/// The server's settings while the process is connected, and otherwise those in the files.
class CAnySettings {
public:
    CAnySettings();
    ~CAnySettings();

    /// False and 0 for a missing setting, and when the files cannot be read.
    bool GetBool(const char* pchSection, const char* pchKey) const;
    int32_t GetInt32(const char* pchSection, const char* pchKey,
                     vr::EVRSettingsError& eError) const;

private:
    vr::IVRSettings* m_pSettings;
    std::unique_ptr<CSettingsManager> m_pFromFiles;
    vr::EVRSettingsError m_eLoadError = vr::VRSettingsError_None;
};
