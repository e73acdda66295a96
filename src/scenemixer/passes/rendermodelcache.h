#pragma once

#include "tandril/overlaytypes.h"
#include "tandril/rendermodels.h"
#include "tandril/textures.h"
#include "vrcommon/vrrenderer/meshbuffers.h"

#include <array>
#include <map>
#include <optional>
#include <string>

/// A render model's mesh, once the render-model interface has given it.
struct RenderModelCacheEntry_t {
    CSGMeshBuffers mesh; ///< Of SharedMeshes_t::NormalVertex_t.
    vr::TextureID_t nDiffuseTextureId = vr::k_nInvalidTextureId;
    bool bLoaded = false; ///< Its mesh was made; a model whose mesh could not be is not drawn.
    bool bPinned = false; ///< Kept until it is unloaded or the cache is cleared.
    bool bDrawn = false;  ///< Since the last eviction.
};

/// A render-model texture, or one opened from a shared handle.
struct RenderModelTextureEntry_t {
    COwnedTexture texture;
    bool bValid = false; ///< It could be loaded; an invalid one is not asked for again meanwhile.
    bool bPinned = false;
    bool bUsed = false; ///< Since the last eviction.
};

/// The meshes and textures that the system layer draws, and the textures that overlays share with
/// the compositor. Each is loaded when it is first asked for, without waiting: while the
/// render-model interface is still loading, nothing is cached and the next draw asks again.
///
/// What is pinned stays until it is unloaded or the cache is cleared. What is not goes at the
/// second eviction after it was last drawn, the first only noting that it was not. The system
/// layer's frame evicts once, before either eye is drawn. Render thread only.
class CRenderModelCache {
public:
    /// How LoadRenderModelTexture went.
    enum ELoadStatus : uint32_t {
        LoadStatus_Ready = 0,
        LoadStatus_Loading = 1, ///< Ask again on a later frame.
        LoadStatus_Failed = 2,
    };

    explicit CRenderModelCache(IVRRenderer& renderer) : m_renderer(renderer) {}

    // Null while it is loading, and when it cannot be had.
    const RenderModelCacheEntry_t* FindRenderModel(const std::string& sName, bool bPin);
    IVRRenderer::Texture* FindRenderModelTexture(vr::TextureID_t nTextureId, bool bPin);
    /// Never pinned: it goes once it is no longer drawn.
    IVRRenderer::Texture* FindSharedTexture(vr::SharedTextureHandle_t ulHandle,
                                            vr::EColorSpace eColorSpace);
    /// The texture in one of an overlay's five texture slots, opened again only when the handle
    /// there changes, so that an overlay may take turns with its textures at no cost. Null for an
    /// invalid overlay handle, and when the texture cannot be opened.
    IVRRenderer::Texture* GetSharedOverlayTexture(vr::VROverlayHandle_t ulOverlay,
                                                  uint32_t unTextureSlot,
                                                  vr::SharedTextureHandle_t ulHandle,
                                                  vr::EColorSpace eColorSpace);

    /// Drops the models that are neither pinned nor drawn since the last call.
    void EvictIdleRenderModels();
    /// Drops the models' and the shared textures that are neither pinned nor used since the last
    /// call, and the textures of overlays that were not drawn since then, so that what a process
    /// that has gone shared is not held.
    void EvictIdleRenderModelTextures();
    /// Drops the model, pinned or not, with its diffuse texture, even where other models use that
    /// texture too: they load it again when next drawn. False for a model that is not cached.
    bool UnloadRenderModel(const std::string& sName);
    /// Drops every model and texture, pinned or not; each loads again when it is next drawn.
    void ClearRenderModelCache();
    /// Drops the models' own textures, as when their skins have changed.
    void ClearRenderModelTextures() { m_RenderModelTextures.clear(); }

    /// A render-model texture for the caller to own. The shared handle is given where asked for.
    COwnedTexture LoadRenderModelTexture(vr::TextureID_t nTextureId,
                                         vr::SharedTextureHandle_t* pulSharedHandle,
                                         ELoadStatus* peStatus) const;

private:
    struct SharedOverlayTexture_t {
        vr::VROverlayHandle_t ulOverlay = 0;
        vr::SharedTextureHandle_t ulHandle = 0;
        vr::EColorSpace eColorSpace = vr::ColorSpace_Auto;
        COwnedTexture texture;
    };
    static constexpr uint32_t k_unOverlayTextureSlots = 5;
    struct OverlayTextures_t {
        std::array<SharedOverlayTexture_t, k_unOverlayTextureSlots> slots;
        bool bUsed = false; ///< Any of them, since the last eviction.
    };

    std::optional<RenderModelCacheEntry_t> LoadRenderModel(const std::string& sName) const;

    IVRRenderer& m_renderer;
    std::map<std::string, RenderModelCacheEntry_t> m_RenderModelCache;
    std::map<vr::TextureID_t, RenderModelTextureEntry_t> m_RenderModelTextures;
    std::map<std::pair<vr::SharedTextureHandle_t, vr::EColorSpace>, RenderModelTextureEntry_t>
        m_SharedRenderModelTextures;
    std::array<OverlayTextures_t, vr::k_unMaxOverlayCount> m_sharedOverlayTextures;
};
