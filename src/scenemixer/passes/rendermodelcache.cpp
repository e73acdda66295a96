#include "scenemixer/passes/rendermodelcache.h"

#include "scenemixer/passes/sharedmeshes.h"
#include "vrcommon/context/interfacecontext.h"

using namespace vr;
using vr_internal::VRRenderModels;

namespace {

/// An overlay takes turns with several textures, which are not to be opened anew at each turn.
constexpr uint64_t k_ulSharedTextureIdleFrames = 45;

} // namespace

const CRenderModelCache::Model_t* CRenderModelCache::FindRenderModel(const std::string& sName,
                                                                     bool bPin) {
    auto it = m_models.find(sName);
    if (it == m_models.end()) {
        std::optional<Model_t> model = LoadModel(sName);
        if (!model)
            return nullptr;
        it = m_models.emplace(sName, Entry_t<Model_t>{std::move(*model)}).first;
    }
    const Model_t& model = Use(it->second, bPin);
    return model.mesh.GetIndexCount() > 0 ? &model : nullptr;
}

IVRRenderer::Texture* CRenderModelCache::FindRenderModelTexture(TextureID_t nTextureId, bool bPin) {
    auto it = m_textures.find(nTextureId);
    if (it == m_textures.end()) {
        std::optional<COwnedTexture> texture = LoadTexture(nTextureId);
        if (!texture)
            return nullptr;
        it = m_textures.emplace(nTextureId, Entry_t<COwnedTexture>{std::move(*texture)}).first;
    }
    return Use(it->second, bPin);
}

IVRRenderer::Texture* CRenderModelCache::FindSharedTexture(SharedTextureHandle_t ulHandle,
                                                           EColorSpace eColorSpace) {
    if (ulHandle == 0)
        return nullptr;
    const auto [it, bNew] = m_sharedTextures.try_emplace({ulHandle, eColorSpace});
    if (bNew)
        it->second.value = {m_renderer,
                            m_renderer.ImportTextureFromSharedHandle(ulHandle, eColorSpace)};
    return Use(it->second, false);
}

void CRenderModelCache::EvictIdle() {
    const auto evict = [this](auto& entries, uint64_t ulIdleFrames) {
        std::erase_if(entries, [&](const auto& item) {
            return !item.second.bPinned && m_ulFrame - item.second.ulLastFrame >= ulIdleFrames;
        });
    };
    evict(m_models, 1);
    evict(m_textures, 1);
    evict(m_sharedTextures, k_ulSharedTextureIdleFrames);
    ++m_ulFrame;
}

std::optional<CRenderModelCache::Model_t>
CRenderModelCache::LoadModel(const std::string& sName) const {
    RenderModelMesh_t* pMesh = nullptr;
    if (VRRenderModels()->LoadRenderModel_Async(sName.c_str(), &pMesh) || !pMesh)
        return std::nullopt;

    Mesh_t<SharedMeshes_t::NormalVertex_t> mesh;
    mesh.indices.assign(pMesh->pIndices, pMesh->pIndices + 3 * size_t{pMesh->unTriangleCount});
    for (const RenderModelVertex_t& vertex : std::span(pMesh->pVertices, pMesh->unVertexCount))
        mesh.vertices.push_back({{vertex.vPosition, vertex.vTextureCoordinate}, vertex.vNormal});

    Model_t model;
    model.nDiffuseTextureId = pMesh->nDiffuseTextureId;
    VRRenderModels()->FreeRenderModel(pMesh);
    mesh.CreateBuffers(m_renderer, model.mesh);
    return model;
}

std::optional<COwnedTexture> CRenderModelCache::LoadTexture(TextureID_t nTextureId) const {
    void* pNative = nullptr;
    if (VRRenderModels()->LoadDeviceTexture_Async(nTextureId, m_renderer.GetNativeDevice(),
                                                  &pNative))
        return std::nullopt;
    COwnedTexture texture(m_renderer, m_renderer.ImportTextureFromNativeTexture(pNative));
    VRRenderModels()->FreeDeviceTexture(pNative);
    return texture;
}

void CRenderModelCache::ClearRenderModelCache() {
    m_models.clear();
    m_textures.clear();
    m_sharedTextures.clear();
}
