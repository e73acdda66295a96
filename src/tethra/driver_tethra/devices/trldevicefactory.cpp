/*
 * Makes the hand devices and the pose intake on top of one session object, which is created at the
 * first request and shared by the later ones.
 */
#include "tethra/driver_tethra/devices/trldevicefactory.h"

#include "tethra/driver_tethra/devices/trlcontrollerdriver.h"
#include "tethra/driver_tethra/devices/trlhandtrackingdriver.h"
#include "tethra/driver_tethra/devices/trlposeintake.h"

ITRLDeviceSession& TRLDeviceFactory::SessionFor(ITRLSessionHost& host) {
    // Keyed by the host's address: a different host replaces the session object and destroys the
    // previous one.
    if (m_pHost != &host) {
        m_pHost = &host;
        m_pSession = std::make_unique<TRLSessionDeviceHost>(host);
    }
    return *m_pSession;
}

std::shared_ptr<ITRLHandDevice> TRLDeviceFactory::CreateHandDevice(ITRLSessionHost& host,
                                                                   ETRLHandDeviceKind eKind,
                                                                   ETRLHand eHand) {
    if (!host.GetServer())
        return nullptr;
    if (eKind == TRLHandDeviceKind_Controller)
        return std::make_shared<TRLControllerDriver>(eHand, SessionFor(host));
    if (eKind == TRLHandDeviceKind_HandTracking)
        return std::make_shared<TRLHandTrackingDriver>(eHand, SessionFor(host));
    return nullptr;
}

// Needs no session server, unlike CreateHandDevice(), which returns null until there is one.
std::unique_ptr<ITRLPoseIntake> TRLDeviceFactory::CreatePoseIntake(ITRLSessionHost& host) {
    return std::make_unique<TRLPoseIntake>(SessionFor(host));
}
