/*
 * Turns the latest interface's asynchronous loads into blocking ones and, for version 1, joins a
 * mesh and its texture into one record. The two pointers behind such a record stay in g_models
 * under its handle until FreeRenderModel_001 takes them out. g_mutex guards both the map and the
 * handle counter.
 */
#include "appcore/adapters/conversions/rendermodels.h"

#include "appcore/adapters/latest.h"
#include "vrcore/thread.h"

#include <map>
#include <mutex>

namespace vr::adapters {

namespace {

// What one version 1 handle owns; both pointers are set in each entry, since a failed load stores
// none.
struct LoadedModel_t {
    RenderModelMesh_t* pMesh = nullptr;
    RenderModelTexture_t* pTexture = nullptr;
};

std::mutex g_mutex;
std::map<uint64_t, LoadedModel_t> g_models;
uint64_t g_ulNextHandle = 1; ///< A zeroed record is no model.

// Repeats the load for as long as it answers Loading, sleeping between tries so that the wait does
// not spin. Any other error ends it with false.
template <class Load>
bool LoadBlocking(Load load) {
    EVRRenderModelError eError;
    while ((eError = load(Latest<IVRRenderModels>())) == VRRenderModelError_Loading)
        ThreadSleep(1);
    return eError == VRRenderModelError_None;
}

} // namespace

bool LoadRenderModel_002(const char* pchModel, RenderModelMesh_t** ppMesh) {
    return LoadBlocking(
        [&](IVRRenderModels& models) { return models.LoadRenderModel_Async(pchModel, ppMesh); });
}

bool LoadTexture_002(TextureID_t nTextureId, RenderModelTexture_t** ppTexture) {
    return LoadBlocking([&](IVRRenderModels& models) {
        return models.LoadTextureMap_Async(nTextureId, ppTexture);
    });
}

bool LoadRenderModel_001(const char* pchModel, LegacyRenderModel_t* pModel) {
    RenderModelMesh_t* pMesh = nullptr;
    if (!pModel || !LoadRenderModel_002(pchModel, &pMesh) || !pMesh)
        return false;
    RenderModelTexture_t* pTexture = nullptr;
    if (!LoadTexture_002(pMesh->nDiffuseTextureId, &pTexture) || !pTexture) {
        // The mesh is already loaded but not yet in g_models, so nothing else would free it.
        Latest<IVRRenderModels>().FreeRenderModel(pMesh);
        return false;
    }
    const std::lock_guard lock(g_mutex);
    // The handle is used here and advanced in the next statement, both under the lock, so that no
    // two models share one. The record borrows the vertices, indices and pixels, which are valid
    // only until the model is freed.
    g_models[g_ulNextHandle] = {pMesh, pTexture};
    *pModel = {g_ulNextHandle++,       pMesh->pVertices,  pMesh->unVertexCount, pMesh->pIndices,
               pMesh->unTriangleCount, pTexture->usWidth, pTexture->usHeight,   pTexture->pPixels};
    return true;
}

void FreeRenderModel_001(LegacyRenderModel_t* pModel) {
    if (!pModel)
        return;
    std::unique_lock lock(g_mutex);
    // Only the handle is read from the record. Extracting under the lock lets just one of two
    // frees of the same model go on; the other finds no entry and returns.
    const auto entry = g_models.extract(pModel->ulHandle);
    lock.unlock();
    if (!entry)
        return;
    Latest<IVRRenderModels>().FreeRenderModel(entry.mapped().pMesh);
    Latest<IVRRenderModels>().FreeTexture(entry.mapped().pTexture);
}

bool GetComponentStateForControllerState_003(const char* pchModel, const char* pchComponent,
                                             const VRControllerState_t* pControllerState,
                                             ComponentState_t* pState) {
    return Latest<IVRRenderModels>().GetComponentStateForControllerState(
        pchModel, pchComponent, pControllerState, nullptr, pState);
}

} // namespace vr::adapters
