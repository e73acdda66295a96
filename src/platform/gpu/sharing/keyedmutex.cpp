#include "gpu/sharing/keyedmutex.h"

#include "os/process.h"

#include <algorithm>

namespace gpu {
namespace {

constexpr uint64_t k_ulFree = SyncState_t::k_ulFree;
constexpr uint64_t k_ulAbandoned = SyncState_t::k_ulAbandoned;
/// Added to the owner from ReleaseSync until its work has finished.
constexpr uint64_t k_ulReleasing = 1;

/// Nobody wakes a waiter when the owner dies, so it looks this often.
constexpr Timeout_t k_probeInterval = std::chrono::milliseconds(10);

} // namespace

CKeyedMutex::CKeyedMutex(IObject& resource, IMutexOwner& owner,
                         std::shared_ptr<CSharedObject> pShared)
    : m_resource(resource), m_owner(owner), m_pShared(std::move(pShared)),
      m_state(m_pShared->GetSync()),
      m_ulSelf(MakeProcessScopedId(os::GetCurrentProcessId(), owner.GetOwnerNumber() << 1)) {}

CKeyedMutex::~CKeyedMutex() {
    uint64_t ulOwner = m_ulSelf;
    if (m_bAcquiredHere && m_state.ulOwner.compare_exchange_strong(ulOwner, k_ulAbandoned))
        m_state.Announce();
    if (m_bAcquiredHere)
        m_pShared->DropMutexHold(m_ulSelf);
}

EResult CKeyedMutex::TryAcquire(uint64_t ulKey, bool bProbeOwner) {
    uint64_t ulOwner = m_state.ulOwner;
    if (ulOwner == m_ulSelf)
        return EResult::InvalidCall;

    if (ulOwner != k_ulFree) {
        const bool bGone = ulOwner == k_ulAbandoned ||
                           (bProbeOwner && !os::IsProcessRunning(GetProcessOf(ulOwner)));
        return bGone && m_state.ulOwner.compare_exchange_strong(ulOwner, m_ulSelf)
                   ? EResult::Abandoned
                   : EResult::NotReady;
    }

    if (m_state.ulValue != ulKey || !m_state.ulOwner.compare_exchange_strong(ulOwner, m_ulSelf))
        return EResult::NotReady;
    if (m_state.ulValue == ulKey)
        return EResult::Ok;

    // Somebody took it and released it with another key between the two looks.
    m_state.ulOwner = k_ulFree;
    m_state.Announce();
    return EResult::NotReady;
}

EResult CKeyedMutex::AcquireSync(uint64_t ulKey, Timeout_t timeout) {
    const os::CDeadline deadline(timeout);
    os::CDeadline nextProbe(k_probeInterval);
    for (;;) {
        const uint32_t unChanges = m_state.changes;
        const bool bLastTry = deadline.HasPassed();
        const bool bProbe = bLastTry || nextProbe.HasPassed();
        const EResult eResult = TryAcquire(ulKey, bProbe);
        if (eResult == EResult::Ok || eResult == EResult::Abandoned) {
            m_bAcquiredHere = true;
            m_pShared->KeepMutexHold(m_ulSelf, m_state.ulValue);
        }
        if (eResult != EResult::NotReady)
            return eResult;
        if (bLastTry)
            return EResult::Timeout;
        if (bProbe)
            nextProbe = os::CDeadline(k_probeInterval);
        os::FutexWait(m_state.changes, unChanges,
                      os::CDeadline::AtTicks(std::min(deadline.Ticks(), nextProbe.Ticks())));
    }
}

EResult CKeyedMutex::ReleaseSync(uint64_t ulKey) {
    uint64_t ulOwner = m_ulSelf;
    if (!m_state.ulOwner.compare_exchange_strong(ulOwner, m_ulSelf | k_ulReleasing))
        return EResult::InvalidCall;
    m_bAcquiredHere = false;
    const uint64_t ulReleasing = m_ulSelf | k_ulReleasing;
    m_pShared->KeepMutexHold(ulReleasing, m_state.ulValue);
    m_owner.AfterRecordedWork([pShared = m_pShared, ulKey, ulReleasing] {
        // Dropped first: a record made anew after this has nobody to write the hold again into.
        pShared->DropMutexHold(ulReleasing);
        SyncState_t& state = pShared->GetSync();
        state.ulValue = ulKey;
        // Where another process cut the record short meanwhile, somebody may have taken the mutex
        // as abandoned.
        uint64_t ulOwner = ulReleasing;
        if (state.ulOwner.compare_exchange_strong(ulOwner, k_ulFree))
            state.Announce();
    });
    return EResult::Ok;
}

} // namespace gpu
