#pragma once

#include "appcore/openxr/bindings/direct3d/bindingd3d.h"
#include "tandril/driverdirect.h"

/// Textures that the headset's driver made, open on the application's device.
class CDriverTextureSet {
public:
    CDriverTextureSet() = default;
    CDriverTextureSet(const CDriverTextureSet&) = delete;
    ~CDriverTextureSet();

    /// Opens the first unCount of them.
    XrResult Create(gpu::IDevice& device, const vr::SwapTextureSetDesc_t& desc, uint32_t unCount);

    const TextureList& GetTextures() const { return m_textures; }
    const vr::SwapTextureSet_t& GetHandles() const { return m_handles; }

private:
    vr::SwapTextureSet_t m_handles{};
    TextureList m_textures;
};

/// A Direct3D 11 session on a headset whose driver composes the layers itself. The application
/// draws straight into the driver's textures, so no frame is copied.
class CQxrGraphicsBindingD3D11Direct final : public CQxrGraphicsBindingD3D {
public:
    std::unique_ptr<CQxrSwapchainBase> CreateSwapchain(CQxrSession& session,
                                                       const XrSwapchainCreateInfo& info) override;
    vr::Texture_t GetBlankTexture() override;

private:
    std::optional<CDriverTextureSet> m_blank;
};
