#pragma once

#include "tandril/events.h"

/// A copy of an event's data from memory that other processes write, in which the flags of the
/// record that the event's type carries hold 0 or 1: any other byte in one reads as yes. The
/// rest, and the data of types whose record holds no flag, is copied as it was written, since
/// the same bytes are letters, handles or a driver's own values in other records.
vr::VREventData_t ReadSharedEventData(vr::EVREventType eType, const vr::VREventData_t& data);
