#include "appcore/system/worldscale.h"

#include "appcore/system/applicationsettings.h"
#include "vrcore/strings.h"

float CWorldScale::Get() const {
    const std::scoped_lock lock(m_mutex);
    if (!m_reading || !IsCurrent(*m_reading))
        m_reading = Read();
    return m_reading ? m_reading->flScale : 1;
}

void CWorldScale::Forget() {
    const std::scoped_lock lock(m_mutex);
    m_reading.reset();
}

bool CWorldScale::IsCurrent(const Reading_t& reading) const {
    const ApplicationsState_t* pApplications = m_context.applicationsState.GetUnlocked();
    if (!pApplications || ReadListChanges(*pApplications) != reading.unListChanges)
        return false;
    return !reading.key[0] || m_context.core.GetSettingsSectionChangeCount(reading.key.data()) ==
                                  reading.unSettingsChanges;
}

std::optional<CWorldScale::Reading_t> CWorldScale::Read() const {
    const ApplicationsState_t* pApplications = m_context.applicationsState.GetUnlocked();
    if (!pApplications)
        return std::nullopt;
    // Both counted before the read: a change meanwhile makes the next query read again. So does
    // the reading's own rewrite of an old percentage.
    Reading_t reading{.unListChanges = ReadListChanges(*pApplications), .key{}, .flScale = 1};
    const CApplicationSettings settings(m_context);
    if (!settings.GetApplicationIndex() || !*settings.GetKey())
        return reading; // No settings of its own until the server lists it with a key.

    SafeStrCopy(reading.key, settings.GetKey());
    reading.unSettingsChanges = m_context.core.GetSettingsSectionChangeCount(reading.key.data());
    reading.flScale = settings.ReadWorldScaleFactor();
    return reading;
}
