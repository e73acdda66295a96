#pragma once

#include "tandril/legacy/servicerecords.h"

namespace vr::adapters {

EVRApplicationTransitionState GetTransitionState();
const char* GetTransitionStateName(EVRApplicationTransitionState eState);

} // namespace vr::adapters
