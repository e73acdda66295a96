#pragma once

#include "tethra/driver_tethra/devices/itrldevicesession.h"

#include <array>
#include <atomic>

class TRLPoseIntake;

/// Which device each hand is: its controller or its hand tracker, as the tracking records ask.
/// On a change the new device is posted connected without a pose and the old one disconnected;
/// only the active device is fed. Threads: Dispatch on the link's receive thread,
/// UseControllers on the frame thread, ActiveKind on any.
class TRLHandSelector {
public:
    explicit TRLHandSelector(ITRLDeviceSession& session) : m_session(session) {}

    ETRLControllerKind ActiveKind(int nHand) const;

    /// Switches each hand to the kind the record wants, then hands the record to the active
    /// device of each hand.
    void Dispatch(const TRLTrackingRecord_t& record, const TRLPoseIntake& intake);

    /// With hand tracking switched off both hands go back to their controllers: the devices are
    /// switched too, so that the controllers are fed again.
    void UseControllers();

private:
    void Switch(int nHand, ETRLControllerKind eKind);

    ITRLDeviceSession& m_session;
    std::array<std::atomic<ETRLControllerKind>, 2> m_activeKinds{TRLControllerKind_Controller,
                                                                 TRLControllerKind_Controller};
};
