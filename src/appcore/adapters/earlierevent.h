#pragma once

#include "tandril/legacy/systemrecords.h"

#include <cstring>

/// Has `poll` fill a latest event, and writes it in the earlier layout. No event is taken for a
/// null record.
template <class Poll>
bool PollEarlierEvent(vr::VREvent_010_t* pEvent, Poll poll) {
    vr::VREvent_t event{};
    if (!pEvent || !poll(event))
        return false;
    *pEvent = {event.eType, event.unDeviceIndex, {}, event.flAgeSeconds};
    std::memcpy(pEvent->data, &event.data, sizeof(pEvent->data));
    return true;
}
