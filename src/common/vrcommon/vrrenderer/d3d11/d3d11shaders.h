#pragma once

#include "gpu/device.h"
#include "vrcommon/vrrenderer/shaderids.h"

namespace vr {
class IVRResources;
}

/// The D3D11 renderer's shaders by id. One without a file is null.
struct D3D11Shaders_t {
    std::array<gpu::CRef<gpu::IInputLayout>, VS_Count> inputLayouts;
    std::array<gpu::CRef<gpu::IShader>, VS_Count> vertexShaders;
    std::array<gpu::CRef<gpu::IShader>, PS_Count> pixelShaders;
    std::array<gpu::CRef<gpu::IShader>, CS_Count> computeShaders;

    /// Stops at the first shader that fails.
    bool Load(gpu::IDevice& device, vr::IVRResources& resources);
};
