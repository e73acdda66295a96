#pragma once

#include "tandril/internal/trackingrecords.h"
#include "tandril/quarnprivate.h"

/// That hand's controller as the store client's gamepad: its current inputs, and for a valid sample
/// what a gamepad's motion sensors would measure.
vr::QuarnControllerInputState_t ReadQuarnControllerState(vr::ETrackedControllerRole eHand,
                                                         const vr::PoseSample_t& sample);
