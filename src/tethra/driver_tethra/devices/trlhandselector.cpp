/*
 * Routes each tracking record to one device per hand and swaps that device when the record asks
 * for another kind. Dispatch switches before it feeds, so an activated new device gets the very
 * record that chose it. UseControllers sends the hands back through the same Switch.
 */
#include "tethra/driver_tethra/devices/trlhandselector.h"

#include "tethra/driver_tethra/devices/trlbasecontrollerdriver.h"
#include "tethra/driver_tethra/devices/trlposeintake.h"

#include "vrcore/log.h"

ETRLControllerKind TRLHandSelector::ActiveKind(int nHand) const {
    return nHand == 0 || nHand == 1 ? m_activeKinds[nHand].load() : TRLControllerKind_Controller;
}

void TRLHandSelector::Switch(int nHand, ETRLControllerKind eKind) {
    TRLBaseControllerDriver* pNew = m_session.ControllerDevice(nHand, eKind);
    if (!pNew)
        return;
    if (pNew->IsActivated())
        pNew->PostPoseUnavailable();
    // The old device must be looked up before the new kind is stored; afterwards the same lookup
    // would return the new device.
    TRLBaseControllerDriver* pOld = m_session.ControllerDevice(nHand, m_activeKinds[nHand]);
    if (pOld && pOld->IsActivated())
        pOld->PostDisconnected();
    m_activeKinds[nHand] = eKind;
    LogInfo("[TRLServer] Switched active controller driver to: %i\n", static_cast<int>(eKind));
}

void TRLHandSelector::Dispatch(const TRLTrackingRecord_t& record, const TRLPoseIntake& intake) {
    for (int nHand = 0; nHand < 2; ++nHand) {
        const auto eWanted = static_cast<ETRLControllerKind>(record.hands[nHand].unWantedKind);
        if (eWanted != m_activeKinds[nHand]) {
            // If the wanted kind has no device, the hand is skipped for this record, and its
            // current device is not fed either.
            if (!m_session.ControllerDevice(nHand, eWanted))
                continue;
            Switch(nHand, eWanted);
        }
        TRLBaseControllerDriver* pActive = m_session.ControllerDevice(nHand, m_activeKinds[nHand]);
        if (!pActive || !pActive->IsActivated())
            continue;
        // While hand tracking is disabled, an active hand tracker gets a disconnect for each
        // record instead of input.
        if (pActive->Kind() != TRLControllerKind_HandTracking || m_session.IsHandTrackingEnabled())
            pActive->OnTrackingInput(nHand, record, intake.SlotPose(nHand + 1));
        else
            pActive->PostDisconnected();
    }
}

void TRLHandSelector::UseControllers() {
    for (int nHand = 0; nHand < 2; ++nHand)
        if (m_activeKinds[nHand] != TRLControllerKind_Controller)
            Switch(nHand, TRLControllerKind_Controller);
}
