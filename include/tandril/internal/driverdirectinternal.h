#pragma once

#include "tandril/driverdirect.h"
#include "tandril/tracking.h"

#include <cstdint>

namespace vr {

/// Reaches the direct-mode component of the headset's driver, which lives in the server.
class IVRDriverDirectInternal {
public:
    /// The handles are 0 on failure.
    virtual void CreateSwapTextureSet(const SwapTextureSetDesc_t& desc, SwapTextureSet_t* pSet) = 0;
    /// Any of the set's textures names it.
    virtual void DestroySwapTextureSet(SharedTextureHandle_t ulTexture) = 0;
    /// The time is seconds on the common timer.
    virtual void SubmitLayer(uint32_t unLayer, EVREye eEye, const DriverDirectEye_t& eye,
                             double flDisplayTime) = 0;
    /// Which texture of its set each eye renders to next; false for a layer that does not exist.
    virtual bool GetNextSwapTextureSetIndex(uint32_t unLayer, uint32_t (&runIndices)[2]) = 0;
    /// `unFrameValue` is handed to the driver with the frame.
    virtual void Present(SharedTextureHandle_t ulSyncTexture, uint32_t unFrameValue) = 0;
    /// Each is false when its short wait ran out.
    virtual bool WaitForPresent() = 0;
    virtual bool WaitForAcquire() = 0;
    virtual void GetFrameTiming(DriverDirectFrameTiming_t* pTiming) = 0;

protected:
    ~IVRDriverDirectInternal() = default;
};

inline constexpr char IVRDriverDirectInternal_Version[] = "IVRDriverDirectInternal_XXX";

} // namespace vr
