#pragma once

#include "appcore/compositor/textures/scenetexturefilter.h"
#include "appcore/compositor/textures/submittedtexture.h"

/// A texture of the gpu layer, as the Direct3D texture types hand it in. Its shared textures are
/// made on its own device and filled on that device's immediate context.
class CSubmittedGpuTexture final : public CSubmittedTexture {
public:
    CSubmittedGpuTexture(const SharedTextureParams& params, CSceneTextureFilter& filter,
                         vr::IVRSystem& system);

    /// Whether the handle is a texture at all.
    bool IsValid() const { return m_pColor; }

    std::string GetName() const override;
    EPrepareResult CopyTo(SharedTextureData_t& target) override;

private:
    gpu::ITexture* GetTexture(void* pHandle) const;
    bool CopyToSharedTextureD3D11(TextureSlice_t source, const SharedTextureData_t& target);

    CSceneTextureFilter& m_filter;
    vr::IVRSystem& m_system;
    gpu::ITexture* const m_pColor;
    gpu::ITexture* m_pDepth;
};
