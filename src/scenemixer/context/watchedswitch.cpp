/*
 * Caches one boolean setting and reads it again when its section's change count differs from the
 * stored one.
 */
#include "scenemixer/context/watchedswitch.h"

#include "tandril/internal/appcoreinternal.h"
#include "tandril/settings.h"
#include "vrcommon/context/interfacecontext.h"

bool CWatchedSwitch::Get() {
    vr::IAppCoreInternal* pCore = vr_internal::AppCoreInternal();
    const std::optional<uint32_t> unChangeCount =
        pCore ? std::optional(pCore->GetSettingsSectionChangeCount(m_pchSection)) : std::nullopt;
    // Without a count, a change could go unnoticed, so each call reads the setting.
    if (!unChangeCount || unChangeCount != m_unChangeCount) {
        m_bValue = vr_internal::VRSettings()->GetBool(m_pchSection, m_pchKey);
        // This count was taken before the value, so a write between the two causes another read.
        m_unChangeCount = unChangeCount;
    }
    return m_bValue;
}
