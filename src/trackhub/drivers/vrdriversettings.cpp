/*
 * Refuses a driver's change to a protected setting: it logs the attempt, fills the error if the
 * caller wants one, and returns false so that the caller skips the write.
 */
#include "trackhub/drivers/vrdriversettings.h"

#include "vrcommon/settings/settingssections.h"
#include "vrcore/strings.h"

bool CVRDriverSettingsLatest::IsWriteAllowed(const char* pchSection, const char* pchKey,
                                             Error* peError) const {
    // A null section or key is looked up as an empty string.
    if (!IsSettingProtectedFromDrivers(EmptyIfNull(pchSection), EmptyIfNull(pchKey)))
        return true;
    LogInfo("Blocking driver %s attempt to set setting %s/%s", m_sDriverName.c_str(), pchSection,
            pchKey);
    if (peError)
        *peError = vr::VRSettingsError_AccessDenied;
    return false;
}
