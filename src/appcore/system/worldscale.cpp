#include "appcore/system/worldscale.h"

#include "appcore/system/applicationsettings.h"
#include "vrcore/strings.h"

float CWorldScale::Get() const {
    const std::scoped_lock lock(m_mutex);
    if (!m_reading || !IsCurrent(*m_reading))
        m_reading = Read();
    return m_reading ? m_reading->flScale : 1;
}

bool CWorldScale::IsCurrent(const Reading_t& reading) const {
    {
        const auto applications = m_context.applicationsState.Lock();
        if (!applications ||
            reading.unApplicationIndex >=
                std::min(applications->unCount, ApplicationsState_t::k_unCapacity)) {
            return false;
        }
        // The server rewrites the whole list when it changes, so the entry is checked whole.
        const SharedApplication_t& entry = applications->entries[reading.unApplicationIndex];
        if (entry.unProcessId != m_context.unProcessId ||
            StringFromBuffer(entry.key) != std::string_view(reading.key.data())) {
            return false;
        }
    }
    return m_context.core.GetSettingsSectionChangeCount(reading.key.data()) ==
           reading.unSettingsChanges;
}

std::optional<CWorldScale::Reading_t> CWorldScale::Read() const {
    const CApplicationSettings settings(m_context);
    const std::optional<uint32_t> unIndex = settings.GetApplicationIndex();
    if (!unIndex || !*settings.GetKey())
        return std::nullopt;

    Reading_t reading{.unApplicationIndex = *unIndex};
    SafeStrCopy(reading.key, settings.GetKey());
    // Counted before the read: a change meanwhile makes the next query read again. So does the
    // reading's own rewrite of an old percentage.
    reading.unSettingsChanges = m_context.core.GetSettingsSectionChangeCount(reading.key.data());
    reading.flScale = settings.ReadWorldScaleFactor();
    return reading;
}
