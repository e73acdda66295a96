/*
 * Keeps render models and textures loaded between frames: a lookup loads what is missing and marks
 * it as used, and the eviction calls drop what has no mark since their last run. Lookups thus have
 * to be repeated between two evictions for an unpinned entry to stay. They return null both for
 * what is still loading and for what failed, so callers just ask again. Returned pointers belong
 * to the cache and end with their entry at the latest.
 */
#include "scenemixer/passes/rendermodelcache.h"

#include "scenemixer/passes/sharedmeshes.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/sharedstate/systemlayerstate.h"

using namespace vr;
using vr_internal::VRRenderModels;

namespace {

/// Keeps what was pinned or used since the last call, noting that it was not since, and drops the
/// rest.
template <class Entries, class Flag>
void EvictIdle(Entries& entries, Flag used) {
    // The exchange stands before the test for the pin, so that the mark is cleared on pinned
    // entries too. Erasing returns the next iterator, as the old one is no longer valid.
    for (auto it = entries.begin(); it != entries.end();) {
        auto& entry = it->second;
        const bool bKeep = std::exchange(entry.*used, false) || entry.bPinned;
        it = bKeep ? std::next(it) : entries.erase(it);
    }
}

} // namespace

const RenderModelCacheEntry_t* CRenderModelCache::FindRenderModel(const std::string& sName,
                                                                  bool bPin) {
    auto it = m_RenderModelCache.find(sName);
    if (it == m_RenderModelCache.end()) {
        std::optional<RenderModelCacheEntry_t> entry = LoadRenderModel(sName);
        // Nothing is cached in this case, so the next lookup asks for the model again.
        if (!entry)
            return nullptr;
        it = m_RenderModelCache.emplace(sName, std::move(*entry)).first;
    }
    RenderModelCacheEntry_t& entry = it->second;
    // Entries that could not be loaded are marked as well. They stay while they are asked for,
    // which keeps the load from being repeated.
    entry.bDrawn = true;
    // A later lookup without bPin doesn't take the pin away.
    entry.bPinned |= bPin;
    return entry.bLoaded ? &entry : nullptr;
}

IVRRenderer::Texture* CRenderModelCache::FindRenderModelTexture(TextureID_t nTextureId, bool bPin) {
    auto it = m_RenderModelTextures.find(nTextureId);
    if (it == m_RenderModelTextures.end()) {
        ELoadStatus eStatus = LoadStatus_Failed;
        COwnedTexture texture = LoadRenderModelTexture(nTextureId, nullptr, &eStatus);
        // Only an unfinished load is left out of the cache. A failed one is stored below with an
        // empty texture, and lookups then return null without loading again until the entry goes.
        if (eStatus == LoadStatus_Loading)
            return nullptr;
        it = m_RenderModelTextures
                 .emplace(nTextureId,
                          RenderModelTextureEntry_t{.texture = std::move(texture),
                                                    .bValid = eStatus == LoadStatus_Ready})
                 .first;
    }
    RenderModelTextureEntry_t& entry = it->second;
    entry.bUsed = true;
    entry.bPinned |= bPin;
    return entry.texture;
}

IVRRenderer::Texture* CRenderModelCache::FindSharedTexture(SharedTextureHandle_t ulHandle,
                                                           EColorSpace eColorSpace) {
    if (ulHandle == 0)
        return nullptr;
    // The colour space is part of the key, so one handle read in two spaces has two entries.
    const auto [it, bNew] = m_SharedRenderModelTextures.try_emplace({ulHandle, eColorSpace});
    RenderModelTextureEntry_t& entry = it->second;
    if (bNew) {
        entry.texture = {m_renderer,
                         m_renderer.ImportTextureFromSharedHandle(ulHandle, eColorSpace)};
        // A failed import keeps its entry too, and is not tried again before that is evicted or
        // cleared.
        entry.bValid = entry.texture.Get() != nullptr;
    }
    entry.bUsed = true;
    return entry.texture;
}

IVRRenderer::Texture* CRenderModelCache::GetSharedOverlayTexture(VROverlayHandle_t ulOverlay,
                                                                 uint32_t unTextureSlot,
                                                                 SharedTextureHandle_t ulHandle,
                                                                 EColorSpace eColorSpace) {
    // Textures are kept by the overlay's slot, not by its handle, so a slot can still hold those
    // of an earlier overlay.
    const std::optional<uint32_t> unSlot = GetOverlaySlot(ulOverlay);
    if (!unSlot || unTextureSlot >= k_unOverlayTextureSlots)
        return nullptr;
    OverlayTextures_t& overlay = m_sharedOverlayTextures[*unSlot];
    // One mark serves all textures of the overlay.
    overlay.bUsed = true;
    SharedOverlayTexture_t& cached = overlay.slots[unTextureSlot];
    // A new overlay in the slot opens its textures anew, even one with a handle of the last.
    if (cached.ulOverlay != ulOverlay || cached.ulHandle != ulHandle ||
        cached.eColorSpace != eColorSpace) {
        cached.texture = {};
        cached = {.ulOverlay = ulOverlay, .ulHandle = ulHandle, .eColorSpace = eColorSpace};
        // Handle 0 is remembered as an empty texture. A failed import is also kept, until the
        // overlay, the handle or the colour space changes or the slots are evicted.
        if (ulHandle != 0)
            cached.texture = {m_renderer,
                              m_renderer.ImportTextureFromSharedHandle(ulHandle, eColorSpace)};
    }
    return cached.texture;
}

void CRenderModelCache::EvictIdleRenderModels() {
    EvictIdle(m_RenderModelCache, &RenderModelCacheEntry_t::bDrawn);
}

void CRenderModelCache::EvictIdleRenderModelTextures() {
    EvictIdle(m_RenderModelTextures, &RenderModelTextureEntry_t::bUsed);
    EvictIdle(m_SharedRenderModelTextures, &RenderModelTextureEntry_t::bUsed);
    // Whichever of its textures an overlay shows, it keeps them all.
    for (OverlayTextures_t& overlay : m_sharedOverlayTextures) {
        // An overlay that no lookup has named since the last call loses the textures of all its
        // slots.
        if (!std::exchange(overlay.bUsed, false))
            overlay.slots = {};
    }
}

bool CRenderModelCache::UnloadRenderModel(const std::string& sName) {
    const auto it = m_RenderModelCache.find(sName);
    if (it == m_RenderModelCache.end())
        return false;
    // The texture has to go first, as its id is read from the entry that the next line erases.
    // Pins protect neither. Another model with the same texture id makes it load again at its next
    // lookup.
    m_RenderModelTextures.erase(it->second.nDiffuseTextureId);
    m_RenderModelCache.erase(it);
    return true;
}

// Drops pinned entries as well. The overlays' textures are kept apart and stay.
void CRenderModelCache::ClearRenderModelCache() {
    m_RenderModelCache.clear();
    m_RenderModelTextures.clear();
    m_SharedRenderModelTextures.clear();
}

std::optional<RenderModelCacheEntry_t>
CRenderModelCache::LoadRenderModel(const std::string& sName) const {
    RenderModelMesh_t* pMesh = nullptr;
    // An error covers a load that is still under way, so an empty result means "ask again", not
    // that the model is unusable.
    if (VRRenderModels()->LoadRenderModel_Async(sName.c_str(), &pMesh) || !pMesh)
        return std::nullopt;

    Mesh_t<SharedMeshes_t::NormalVertex_t> mesh;
    // Three indices for each triangle; the count is widened first so that the product can't
    // overflow 32 bits.
    mesh.indices.assign(pMesh->pIndices, pMesh->pIndices + 3 * size_t{pMesh->unTriangleCount});
    for (const RenderModelVertex_t& vertex : std::span(pMesh->pVertices, pMesh->unVertexCount))
        mesh.vertices.push_back({{vertex.vPosition, vertex.vTextureCoordinate}, vertex.vNormal});

    RenderModelCacheEntry_t entry;
    entry.nDiffuseTextureId = pMesh->nDiffuseTextureId;
    // The vertices, indices and texture id have been copied by now; pMesh must not be read after
    // this.
    VRRenderModels()->FreeRenderModel(pMesh);
    // A mesh without indices or buffers still gives an entry, unlike the early return above.
    // FindRenderModel caches it and returns null for it without loading it again.
    entry.bLoaded =
        !mesh.indices.empty() && mesh.CreateBuffers(m_renderer, entry.mesh) == VRInitError_None;
    return entry;
}

// Both output pointers may be null. The shared handle is written only on success, and the status
// on each way out.
COwnedTexture CRenderModelCache::LoadRenderModelTexture(TextureID_t nTextureId,
                                                        SharedTextureHandle_t* pulSharedHandle,
                                                        ELoadStatus* peStatus) const {
    const auto report = [&](ELoadStatus eStatus) {
        if (peStatus)
            *peStatus = eStatus;
    };
    void* pNative = nullptr;
    const EVRRenderModelError eError = VRRenderModels()->LoadDeviceTexture_Async(
        nTextureId, m_renderer.GetNativeDevice(), &pNative);
    if (eError != VRRenderModelError_None) {
        report(eError == VRRenderModelError_Loading ? LoadStatus_Loading : LoadStatus_Failed);
        return {};
    }
    COwnedTexture texture;
    // A call that succeeds without giving a texture ends as a failure below.
    if (pNative) {
        texture = {m_renderer, m_renderer.ImportTextureFromNativeTexture(pNative)};
        // The loader's texture is given back whether or not the import worked.
        VRRenderModels()->FreeDeviceTexture(pNative);
    }
    if (!texture) {
        report(LoadStatus_Failed);
        return {};
    }
    if (pulSharedHandle)
        *pulSharedHandle = m_renderer.GetTextureSharedHandle(texture);
    report(LoadStatus_Ready);
    return texture;
}
