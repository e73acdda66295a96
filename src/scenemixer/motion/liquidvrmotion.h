#pragma once

#include "gpu/object.h"

#include <cstdint>

// Motion estimation through the second GPU maker's library, one estimator per process. Submits
// and reads are for the render thread; the estimation thread collects the results.

struct IALVRSurface;

namespace gpu {
class IDevice;
} // namespace gpu

namespace LiquidVR {

/// An NV12 input surface: the parent and its luma and chroma views.
struct MotionSurface_t {
    IALVRSurface* pParent = nullptr;
    IALVRSurface* pLuma = nullptr;
    IALVRSurface* pChroma = nullptr;
};

/// Opens the estimator on the device at the size rounded down to 16, with its thread. True at
/// once when open already and its compute context exists.
bool OpenMotionEstimation(gpu::IDevice& device, uint32_t unWidth, uint32_t unHeight);
/// Surfaces 0..15, made as they are asked for.
bool GetMotionInputSurface(uint32_t unIndex, MotionSurface_t& surface);
bool GetSurfaceSharedHandle(IALVRSurface* pSurface, gpu::SharedHandle_t& hShared);
/// False while the eye's previous estimation is still running, or when the submission fails.
bool ComputeMotion(uint32_t unEye, const MotionSurface_t& reference, const MotionSurface_t& input);
/// True when no eye has an estimation on its way: a pair submitted now is taken for both eyes.
bool IsMotionIdle();
bool WaitForMotion(uint32_t unEye, uint32_t unMilliseconds);
/// Writes one (x, y, 0, 0) texel of 16-bit integers per 8×8 block, texel rows `unRowPitch`
/// bytes apart. The grid must be twice the blocks in each direction; otherwise the size it must be
/// is written back and the answer is false. The scale is pixels per vector unit.
bool ReadMotionVectors(uint32_t unEye, void* pData, uint32_t unRowPitch, uint32_t& unGridWidth,
                       uint32_t& unGridHeight, float& flScale);
/// The estimation thread's average seconds per pair; 0 without a thread.
float GetMotionEstimationTime();
void CloseMotionEstimation();

} // namespace LiquidVR
