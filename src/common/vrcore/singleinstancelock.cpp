/*
 * Tries a named mutex without waiting and takes a timeout to mean that another instance runs. An
 * empty or overlong name, or a mutex that cannot be opened, leaves the object counting as the only
 * instance.
 */
#include "vrcore/singleinstancelock.h"

#include "os/names.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr size_t k_unMaxNameLength = 259;

} // namespace

CSingleInstanceLock::CSingleInstanceLock(std::string_view svName, bool bExitIfRunning,
                                         bool bShowMessage) {
    if (svName.empty() || svName.size() > k_unMaxNameLength)
        return;
    auto mutex = os::CNamedMutex::OpenOrCreate(os::MapPlatformName(svName));
    if (!mutex)
        return;

    m_bOnlyInstance =
        m_mutex.emplace(*std::move(mutex)).Lock(os::Duration::zero()) != os::ELockResult::TimedOut;
    // The loser closes its mutex, because IsHeld goes by whether the name can be opened, not by
    // who has locked it.
    if (!m_bOnlyInstance)
        m_mutex.reset();
    HandleAlreadyRunning(bExitIfRunning, bShowMessage);
}

bool CSingleInstanceLock::IsHeld(std::string_view svName) {
    return static_cast<bool>(os::CNamedMutex::Open(os::MapPlatformName(svName)));
}

bool CSingleInstanceLock::HandleAlreadyRunning(bool bExitIfRunning, bool bShowMessage) const {
    if (m_bOnlyInstance)
        return false;

    if (bShowMessage) {
        std::fputs("Alert: Another copy of this program is already running on this machine. "
                   "Only one instance at a time is allowed.\n",
                   stderr);
    }
    // This can end the process inside the constructor; std::exit does not destroy the local
    // objects of the callers.
    if (bExitIfRunning)
        std::exit(EXIT_SUCCESS);
    return true;
}
