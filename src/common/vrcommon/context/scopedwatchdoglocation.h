#pragma once

#include "vrcommon/context/interfacecontext.h"

#include "tandril/internal/trackhubinternal.h"

/// Sets where the calling thread is, for the server's thread watchdog, until the end of the
/// scope, and then puts back where it was. It reaches the watchdog through the server's internal
/// interface, so that code in a driver labels the server's own thread; in a process without that
/// interface nothing happens. The text is not copied.
class CScopedWatchdogLocation {
public:
    explicit CScopedWatchdogLocation(const char* pchLocation)
        : m_pServer(vr_internal::TrackHubInternal()),
          m_pchPrevious(m_pServer ? m_pServer->SetThreadWatchdogLocation(pchLocation) : nullptr) {}
    ~CScopedWatchdogLocation() {
        if (m_pServer)
            m_pServer->SetThreadWatchdogLocation(m_pchPrevious);
    }
    CScopedWatchdogLocation(const CScopedWatchdogLocation&) = delete;
    CScopedWatchdogLocation& operator=(const CScopedWatchdogLocation&) = delete;

private:
    vr::ITrackHubInternal* const m_pServer;
    const char* const m_pchPrevious;
};
