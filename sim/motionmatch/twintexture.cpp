/*
 * Lets an engine work on its own device while sharing textures and fences with its caller's
 * device. A twin is created on the caller's side and opened on the engine's through its shared
 * handle.
 */
#include "motionmatch/twintexture.h"

#include <chrono>

namespace {

/// How often a wait for a fence looks whether it is to stop.
constexpr std::chrono::milliseconds k_stopSlice{20};

} // namespace

gpu::CRef<gpu::IDevice> CreateEngineDevice(gpu::IDevice& caller) {
    return gpu::CreateDevice({.ulAdapterLuid = caller.GetAdapter().ulLuid});
}

TwinTexture_t MakeTwinTexture(gpu::IDevice& caller, gpu::IDevice& engine, uint32_t unWidth,
                              uint32_t unHeight, gpu::EFormat eFormat) {
    TwinTexture_t twin;
    twin.pCallerSide = caller.CreateTexture({.unWidth = unWidth,
                                             .unHeight = unHeight,
                                             .eFormat = eFormat,
                                             .unBindFlags = gpu::Bind_ShaderResource,
                                             .unMiscFlags = gpu::Misc_Shared});
    if (twin.pCallerSide)
        twin.pEngineSide = engine.OpenSharedTexture(twin.pCallerSide->GetSharedHandle());
    // A half-made twin is dropped, so both sides are set or neither is.
    if (!twin.pEngineSide)
        twin.pCallerSide = nullptr;
    return twin;
}

bool WaitForFenceUnlessStopped(gpu::IFence& fence, uint64_t ulValue, std::stop_token stop) {
    // The fence is looked at first, so a value already reached gives true even after a stop
    // request; otherwise a stop is noticed after at most one slice.
    while (!fence.WaitForValue(ulValue, k_stopSlice))
        if (stop.stop_requested())
            return false;
    return true;
}
