#pragma once

#include "outside/libovr.h"

#include "tandril/tracking.h"

/// The head of the runtime's tracking state as the system's pose. dNow is the runtime's clock, so
/// that the pose's time offset is the sample's age. Without a valid orientation the pose is
/// invalid; without a valid position it will drift in yaw.
vr::DriverPose_t ConvertHeadsetPose(const OvrTrackingState_t& state, double dNow);
