/*
 * Supplies the state that the system's members share, with a stand-by tracking block for a process
 * that has none mapped.
 */
#include "appcore/system/systemcontext.h"

#include "appcore/connection/appcore.h"
#include "vrcommon/sharedstate/systembehavior.h"

TrackingState_t& CTrackingLock::OrEmpty(TrackingState_t* pState) {
    if (pState)
        return *pState;

    // Set here, since an initialiser would put the whole block into the library's file.
    static TrackingState_t s_empty;
    // Zero would name the headset, device 0, as the device in both hands. A static initialiser
    // runs once, even when threads race.
    [[maybe_unused]] static const auto s_unNoHands = s_empty.unLeftHandDevice =
        s_empty.unRightHandDevice = vr::k_unTrackedDeviceIndexInvalid;
    return s_empty;
}

SystemContext_t::SystemContext_t(CAppCore& serverConnection, vr::IAppCoreInternal& root)
    : connection(serverConnection), core(root), tracking(connection.GetTrackingState()) {}

bool SystemContext_t::IsInputAvailable() const {
    return core.IsInputAllowed(k_unInputBlockingFlags);
}

bool SystemContext_t::IsSystemButtonSentToAll() const {
    // Without a ring the answer is false.
    const EventRing_t* pRing = eventRing.GetBlock().GetUnlocked();
    return pRing && pRing->bSendSystemButtonToAllApps;
}
