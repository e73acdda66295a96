#pragma once

#include "os/namedmutex.h"

#include <optional>
#include <string_view>

/// Held by the running web helper of a system (one per run folder), and by tests that show pages
/// of their own in place of its views.
inline constexpr char k_pchWebHelperInstanceName[] = "webshell.exe";

/// Lets only one process of a running system hold a name. It never waits. The constructing thread
/// holds the lock, until it destroys this object or ends.
class CSingleInstanceLock {
public:
    explicit CSingleInstanceLock(std::string_view svName, bool bExitIfRunning = false,
                                 bool bShowMessage = false);

    /// True while a process of this system holds the name: its one instance, or one that is just
    /// finding out that it is not. Takes no lock, so it keeps nobody from holding it.
    static bool IsHeld(std::string_view svName);

    /// Also true when no lock could be tried, as for an empty name.
    bool IsOnlyInstance() const { return m_bOnlyInstance; }

    /// True when another process holds the name. In that case it first tells the user, and ends the
    /// process with exit code 0, as asked.
    bool HandleAlreadyRunning(bool bExitIfRunning = false, bool bShowMessage = false) const;

private:
    std::optional<os::CNamedMutex> m_mutex;
    bool m_bOnlyInstance = true;
};
