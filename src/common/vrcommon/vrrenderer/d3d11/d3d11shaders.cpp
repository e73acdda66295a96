#include "vrcommon/vrrenderer/d3d11/d3d11shaders.h"

#include "tandril/resources.h"
#include "vrcommon/vrrenderer/shadertable.h"
#include "vrcore/strings.h"
#include "vrcore/timer.h"

namespace {

constexpr uint32_t k_unMaxFileSize = 65536;

std::string GetPath(const ShaderFile_t& file) {
    return FormatString("shaders/d3d11/%s.fxo", file.pchD3D11Name);
}

bool LoadStage(gpu::IDevice& device, vr::IVRResources& resources, const ShaderStage_t& stage,
               gpu::EShaderStage eStage, std::span<gpu::CRef<gpu::IShader>> shaders) {
    std::vector<char> buffer(k_unMaxFileSize);
    for (size_t unId = 0; unId < stage.files.size(); ++unId) {
        if (!stage.files[unId].pchD3D11Name)
            continue;

        const std::string sPath = GetPath(stage.files[unId]);
        const uint32_t unSize =
            resources.LoadSharedResource(sPath.c_str(), buffer.data(), k_unMaxFileSize);
        if (unSize == 0 || unSize > k_unMaxFileSize) {
            LogInfo("CD3D11VRRenderer::Initialize(): Failed to load %s shader %s! (size=%d)\n",
                    stage.pchName, sPath.c_str(), unSize);
            return false;
        }
        shaders[unId] = device.CreateShader(eStage, std::as_bytes(std::span(buffer).first(unSize)));
        if (!shaders[unId]) {
            LogInfo("CD3D11VRRenderer::Initialize(): Failed to create %s shader %s!\n",
                    stage.pchName, sPath.c_str());
            return false;
        }
    }
    return true;
}

bool CreateInputLayouts(gpu::IDevice& device, std::span<gpu::CRef<gpu::IInputLayout>> layouts) {
    constexpr gpu::EFormat k_floatFormats[] = {gpu::EFormat::R32_Float, gpu::EFormat::R32G32_Float,
                                               gpu::EFormat::R32G32B32_Float,
                                               gpu::EFormat::R32G32B32A32_Float};
    for (int32_t nId = 0; nId < VS_Count; ++nId) {
        const ShaderFile_t& file = k_vertexShaders.files[nId];
        if (!file.pchD3D11Name)
            continue;

        std::vector<gpu::InputElement_t> elements;
        for (const VertexAttribute_t& attribute : GetVertexAttributes(EVertexShader(nId)))
            elements.push_back({.unLocation = uint32_t(elements.size()),
                                .eFormat = k_floatFormats[attribute.unFloats - 1],
                                .unOffset = attribute.unOffset});
        layouts[nId] = device.CreateInputLayout(elements);
        if (!layouts[nId]) {
            LogInfo("CD3D11VRRenderer::Initialize(): Failed to create input layout for vertex "
                    "shader %s!\n",
                    GetPath(file).c_str());
            return false;
        }
    }
    return true;
}

} // namespace

bool D3D11Shaders_t::Load(gpu::IDevice& device, vr::IVRResources& resources) {
    LogInfo("Loading shaders");
    const double flStart = GetSecondsSinceStart();

    using enum gpu::EShaderStage;
    if (!CreateInputLayouts(device, inputLayouts) ||
        !LoadStage(device, resources, k_vertexShaders, Vertex, vertexShaders) ||
        !LoadStage(device, resources, k_pixelShaders, Pixel, pixelShaders) ||
        !LoadStage(device, resources, k_computeShaders, Compute, computeShaders))
        return false;

    LogInfo("Shaders loaded in %f seconds", GetSecondsSinceStart() - flStart);
    return true;
}
