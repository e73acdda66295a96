#pragma once

#include "scenemixer/passes/texturetriple.h"
#include "tandril/initerror.h"
#include "vrcommon/sharedstate/compositorstate.h"

namespace vr {
class IVRDriverDirectInternal;
}

struct SystemLayerSize_t {
    uint32_t unWidth = 0;
    uint32_t unHeight = 0;

    bool operator==(const SystemLayerSize_t&) const = default;
};

/// The headset's recommended size, scaled in area, then as the settings override and limit it.
SystemLayerSize_t ChooseSystemLayerSize(SystemLayerSize_t recommended, float flRenderScale);

/// What the system layer is drawn into. Each eye has a resolve texture of its own, which keeps its
/// picture for as long as the eye's draws stay the same, unless a driver composes: that one makes
/// a swap set for each eye, so that it can read them, and takes turns with its textures.
class CSystemLayerTextures {
public:
    CSystemLayerTextures(IVRRenderer& renderer, vr::IVRDriverDirectInternal* pDriverDirect)
        : m_renderer(renderer), m_pDriverDirect(pDriverDirect) {}

    vr::EVRInitError Create(SystemLayerSize_t size);
    /// The targets that the layer is drawn into before its resolve, multisampled or not, can go
    /// while nothing is drawn and be made again, of the same size, before the next draw.
    bool HasDrawTargets() const { return colorMSAA && depthMSAA && depth; }
    bool MakeDrawTargets();
    void ReleaseDrawTargets();
    /// Asks the driver for new sets. On failure the present ones stay.
    vr::EVRInitError OpenDriverDirectResolveTextures();
    void SetCurrentResolveIndices(const PerEye_t<uint32_t>& indices) {
        m_currentResolves = indices;
    }

    /// The eye's current one; null until the driver's sets are open.
    IVRRenderer::Texture* GetResolveTexture(vr::EVREye eEye) const;
    /// An eye's resolve texture holds what was drawn into it last, until it is drawn into again.
    bool KeepsPictures() const { return !m_pDriverDirect; }
    vr::SharedTextureHandle_t GetResolveTextureSharedHandle(vr::EVREye eEye) const {
        return m_renderer.GetTextureSharedHandle(GetResolveTexture(eEye));
    }

    /// Writes what an eye's drawing has just left in them as PNG files in the folder: the eye's
    /// resolve texture, and its depth when it was drawn without multisampling, since multisampled
    /// depth cannot be read back. Waits for the GPU.
    void DumpSystemLayerTextures(vr::EVREye eEye, const std::string& sFolder,
                                 bool bMultisampled) const;

    COwnedTexture colorMSAA;
    COwnedTexture depthMSAA;
    COwnedTexture depth;
    COwnedTexture fallbackSync; ///< Only with a driver that composes.

private:
    vr::EVRInitError CreateFallbackSyncTexture();
    COwnedTexture MakeTarget(TextureCreateInfo info, uint32_t unSamples) const;
    bool Import(vr::EVREye eEye, const vr::SharedTextureSet_t& set, CTextureTriple& textures) const;

    IVRRenderer& m_renderer;
    vr::IVRDriverDirectInternal* const m_pDriverDirect;
    SystemLayerSize_t m_size;
    PerEye_t<COwnedTexture> m_ownResolves;
    PerEye_t<CTextureTriple> m_driverResolves;
    PerEye_t<uint32_t> m_currentResolves{};
};
