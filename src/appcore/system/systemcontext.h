#pragma once

#include "appcore/system/systempeers.h"
#include "tandril/internal/appcoreinternal.h"
#include "vrcommon/sharedstate/applicationsstate.h"
#include "vrcommon/sharedstate/compositorstate.h"
#include "vrcommon/sharedstate/eventring.h"

#include <atomic>

class CAppCore;

/// The tracking block under its lock. A process without a server gets a block of its own, in which
/// there are no devices.
class [[nodiscard]] CTrackingLock {
public:
    explicit CTrackingLock(const CSharedBlock<TrackingState_t>& block) : m_lock(block.Lock()) {}

    static TrackingState_t& OrEmpty(TrackingState_t* pState);

    TrackingState_t& operator*() const { return OrEmpty(m_lock.Get()); }
    TrackingState_t* operator->() const { return &**this; }

private:
    CSharedBlockLock<TrackingState_t> m_lock;
};

/// What the members of the system object share. The blocks are open only while it is connected.
struct SystemContext_t {
    SystemContext_t(CAppCore& serverConnection, vr::IAppCoreInternal& root);

    CTrackingLock LockTracking() const { return CTrackingLock(tracking); }

    /// For single words that need not agree with any other.
    const TrackingState_t& PeekTracking() const {
        return CTrackingLock::OrEmpty(tracking.GetUnlocked());
    }

    bool IsInputAvailable() const;
    bool IsSystemButtonSentToAll() const;

    CAppCore& connection;
    vr::IAppCoreInternal& core;
    SystemPeers_t peers;

    const CSharedBlock<TrackingState_t>& tracking;
    CEventRingWriter eventRing;
    CReadOnlySharedBlock<CompositorSharedState_t> compositorState;
    CReadOnlySharedBlock<ApplicationsState_t> applicationsState;

    uint32_t unProcessId = 0; ///< Kept, since asking for it is a system call.
    bool bConnected = false;  ///< False in watchdog mode; it stays true when the server is lost.
    std::atomic<bool> bIsCompositor = false;
    std::atomic<bool> bPoseOverridesAllowed = true;
};

/// Any value but that of the right eye stands for the left one.
constexpr size_t GetEyeIndex(vr::EVREye eEye) {
    return eEye == vr::Eye_Right ? vr::Eye_Right : vr::Eye_Left;
}

/// For the results of published operations, whose destinations may be null.
template <class T>
void StoreIfWanted(T* pDestination, const std::type_identity_t<T>& value) {
    if (pDestination)
        *pDestination = value;
}
