#pragma once

#include <cstdint>

/// The engine that estimates motion for motion smoothing.
enum EMotionEstimationAPI : int32_t {
    MotionEstimationAPI_Unset = 0,
    MotionEstimationAPI_OpticalFlow = 1,
    MotionEstimationAPI_VideoEncoder = 2,
    MotionEstimationAPI_LiquidVR = 3,
    MotionEstimationAPI_None = 4, ///< Textures only, with no engine: nothing is ever paired.
};
