#pragma once

#include "gpu/device.h"
#include "gpu/query.h"

#include <stop_token>

// An engine's stand-in works on a device of its own, on the adapter of the device that its caller
// records on, so that its thread never touches the caller's context. The two meet in twin
// textures, made shareable on the caller's device and opened on the engine's, and order their use
// of them with fences on the caller's device: the caller's context signals and waits on the GPU,
// the engine's thread on the processor.

/// One texture's memory as each of the two devices sees it. Each side is used only through its own
/// device's contexts.
struct TwinTexture_t {
    gpu::CRef<gpu::ITexture> pCallerSide;
    gpu::CRef<gpu::ITexture> pEngineSide;

    explicit operator bool() const { return pEngineSide != nullptr; }
};

/// The engine's own device, on the caller's adapter; null when it cannot be made.
gpu::CRef<gpu::IDevice> CreateEngineDevice(gpu::IDevice& caller);

/// A single-sampled texture that shaders can read, of this size and format, on both devices;
/// empty when either side cannot be made.
TwinTexture_t MakeTwinTexture(gpu::IDevice& caller, gpu::IDevice& engine, uint32_t unWidth,
                              uint32_t unHeight, gpu::EFormat eFormat);

/// Waits on the processor until the fence reaches the value; false, as soon as it notices, when
/// stopping is asked for meanwhile.
bool WaitForFenceUnlessStopped(gpu::IFence& fence, uint64_t ulValue, std::stop_token stop);
