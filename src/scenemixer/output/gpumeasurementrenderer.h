#pragma once

#include "vrcommon/vrrenderer/d3d11/d3d11vrrenderer.h"
#include "vrcommon/vrrenderer/meshbuffers.h"

/// Times a fixed, heavy pixel workload, with a renderer of its own on the given device.
class CGpuMeasurementRenderer {
public:
    /// Once for each object.
    bool Initialize(gpu::IDevice& device, vr::IVRResources* pResources);

    /// One measurement, in megapixels a second; 0 on failure.
    int32_t Measure();

private:
    bool CreateGrid();
    bool CreateStates();
    bool CreateTextures();
    bool CreateTargets();
    bool Draw();

    gpu::IDevice* m_pD3DDevice = nullptr;
    CD3D11VRRenderer m_renderer;
    CSGMeshBuffers m_grid;
    COwnedConstantBuffer m_pConstantBuffer;
    COwnedBlendState m_pBlendState;
    COwnedRasterizerState m_pRasterizerState;
    COwnedDepthStencilState m_pDepthStencilState;
    COwnedSampler m_pSampler;
    std::array<COwnedTexture, 4> m_pTextures;
    uint32_t m_unTargetSize = 0;
    COwnedTexture m_pMsaaTarget;
    COwnedTexture m_pResolveTarget;
};
