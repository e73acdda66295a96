#pragma once

#include "tandril/rendermodels.h"
#include "tandril/textures.h"
#include "vrcommon/vrrenderer/meshbuffers.h"

#include <map>
#include <optional>
#include <string>

/// The meshes and textures that the system layer draws. Each is loaded when it is first asked for,
/// without waiting, and kept while it is pinned or in use. Render thread only.
class CRenderModelCache {
public:
    struct Model_t {
        CSGMeshBuffers mesh; ///< Of SharedMeshes_t::NormalVertex_t.
        vr::TextureID_t nDiffuseTextureId = vr::k_nInvalidTextureId;
    };

    explicit CRenderModelCache(IVRRenderer& renderer) : m_renderer(renderer) {}

    // Null while it is loading, and when it cannot be had.
    const Model_t* FindRenderModel(const std::string& sName, bool bPin);
    IVRRenderer::Texture* FindRenderModelTexture(vr::TextureID_t nTextureId, bool bPin);
    IVRRenderer::Texture* FindSharedTexture(vr::SharedTextureHandle_t ulHandle,
                                            vr::EColorSpace eColorSpace);

    /// Once for each frame: drops what is neither pinned nor in use.
    void EvictIdle();
    /// Drops every model and texture, pinned or not; each loads again when it is next drawn.
    void ClearRenderModelCache();
    /// Drops the models' own textures, as when their skins have changed.
    void ClearRenderModelTextures() { m_textures.clear(); }

private:
    template <class T>
    struct Entry_t {
        T value;
        bool bPinned = false;
        uint64_t ulLastFrame = 0;
    };

    template <class T>
    T& Use(Entry_t<T>& entry, bool bPin) const {
        entry.bPinned |= bPin;
        entry.ulLastFrame = m_ulFrame;
        return entry.value;
    }

    std::optional<Model_t> LoadModel(const std::string& sName) const;
    std::optional<COwnedTexture> LoadTexture(vr::TextureID_t nTextureId) const;

    IVRRenderer& m_renderer;
    uint64_t m_ulFrame = 0;
    std::map<std::string, Entry_t<Model_t>> m_models;
    std::map<vr::TextureID_t, Entry_t<COwnedTexture>> m_textures;
    std::map<std::pair<vr::SharedTextureHandle_t, vr::EColorSpace>, Entry_t<COwnedTexture>>
        m_sharedTextures;
};
