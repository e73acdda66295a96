#include "appcore/openxr/instance/anysettings.h"

#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/drivers/drivermanager.h"
#include "vrcommon/settings/settingsmanager.h"

using namespace vr;

CAnySettings::CAnySettings() : m_pSettings(vr_internal::VRSettings()) {
    if (m_pSettings)
        return;
    CDriverManager drivers;
    drivers.Init();
    m_pFromFiles = std::make_unique<CSettingsManager>();
    m_eLoadError = m_pFromFiles->Init(drivers.GetSettingsDrivers());
    if (m_eLoadError == VRSettingsError_None)
        m_pSettings = m_pFromFiles.get();
}

CAnySettings::~CAnySettings() = default;

bool CAnySettings::GetBool(const char* pchSection, const char* pchKey) const {
    return m_pSettings && m_pSettings->GetBool(pchSection, pchKey);
}

int32_t CAnySettings::GetInt32(const char* pchSection, const char* pchKey,
                               EVRSettingsError& eError) const {
    eError = m_eLoadError;
    return m_pSettings ? m_pSettings->GetInt32(pchSection, pchKey, &eError) : 0;
}
