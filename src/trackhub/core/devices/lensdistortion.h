#pragma once

#include "tandril/driverdevice.h"

/// One channel of a display's distortion, or of its inverse. Where the driver knows no inverse, it
/// is found numerically. The channel is below DistortionChannel_Count.
vr::DistortionCoordinate_t ComputeChannelDistortion(vr::IVRDisplayComponent& display,
                                                    vr::EVREye eEye,
                                                    vr::EVRDistortionChannel eChannel,
                                                    vr::DistortionCoordinate_t point);
