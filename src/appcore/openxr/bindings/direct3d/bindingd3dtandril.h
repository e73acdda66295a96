#pragma once

#include "appcore/openxr/bindings/direct3d/bindingd3d.h"

// Sessions whose images are ordinary textures of the application's device, which the compositor
// client copies. The gpu layer tracks the states of resources, so nothing here records a barrier.

class CQxrGraphicsBindingD3D11Tandril final : public CQxrGraphicsBindingD3D {
public:
    std::unique_ptr<CQxrSwapchainBase> CreateSwapchain(CQxrSession& session,
                                                       const XrSwapchainCreateInfo& info) override;
    vr::Texture_t GetBlankTexture() override;

private:
    gpu::CRef<gpu::ITexture> m_pBlank;
};

class CQxrGraphicsBindingD3D12Tandril final : public CQxrGraphicsBindingD3D {
public:
    XrResult Init(const XrBaseInStructure& graphicsBinding) override;
    std::unique_ptr<CQxrSwapchainBase> CreateSwapchain(CQxrSession& session,
                                                       const XrSwapchainCreateInfo& info) override;
    XrResult WaitForGpuIdle() override;
    vr::Texture_t GetBlankTexture() override {
        return {&m_blankRecord, vr::TextureType_DirectX12, vr::ColorSpace_Gamma};
    }

private:
    gpu::CRef<gpu::ITexture> m_pBlank;
    vr::D3D12TextureData_t m_blankRecord{};
};
