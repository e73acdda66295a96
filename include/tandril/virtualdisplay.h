#pragma once

#include "tandril/handles.h"

#include <cstdint>

namespace vr {

/// A finished, distorted frame.
struct VirtualDisplayPresent_t {
    SharedTextureHandle_t ulBackbuffer;
    uint32_t unRenderWait; ///< How the compositor waits for this present.
    uint64_t ulFrameId;
    double flVsyncTimeSeconds; ///< The time since the last vsync plus one frame period.
};
static_assert(sizeof(VirtualDisplayPresent_t) == 32);

/// A display that is a driver's code, such as a video encoder, and no output of the GPU.
class IVRVirtualDisplay {
public:
    virtual void Present(const VirtualDisplayPresent_t* pPresent, uint32_t unPresentSize) = 0;
    /// Blocks until the last presented frame has been taken.
    virtual void WaitForPresent() = 0;
    virtual bool GetTimeSinceLastVsync(float* pflSeconds, uint64_t* pulFrameCounter) = 0;

protected:
    ~IVRVirtualDisplay() = default;
};

inline constexpr char IVRVirtualDisplay_Version[] = "IVRVirtualDisplay_002";

} // namespace vr
