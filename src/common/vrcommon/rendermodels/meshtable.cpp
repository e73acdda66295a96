/*
 * Loads meshes on another thread and shares them by reference count. LoadMesh queues a load and
 * answers "loading" until LoadRenderModelInternal has appended a record; from then on it hands out
 * the record's published mesh, which FreeMesh gives back. The lock guards the records, which sit
 * in a list so that those addresses hold while others come and go.
 */
#include "vrcommon/rendermodels/meshtable.h"

#include "vrcommon/rendermodels/tessellation.h"
#include "vrcore/strings.h"

#include <algorithm>

using namespace vr;

EVRRenderModelError CMeshTable::LoadMesh(const std::string& sPath, RenderModelMesh_t*& pMesh) {
    const std::scoped_lock lock(m_mutex);
    // File names tell cases apart, so one spelling's failure says nothing about another's.
    const auto record = std::ranges::find_if(m_records, [&](const ModelRecord_t& each) {
        return each.model.eError ? each.sPath == sPath : StringEqualsIgnoreCase(each.sPath, sPath);
    });
    if (record == m_records.end()) {
        // Until a record exists pMesh is left untouched, so the caller must go by the returned
        // error.
        m_loadThread.QueueModelLoad(sPath, [this, sPath] { LoadRenderModelInternal(sPath); });
        return VRRenderModelError_Loading;
    }
    // Only a mesh that is handed out takes a reference; a remembered failure takes none.
    pMesh = record->model.eError ? nullptr : &record->published;
    record->nRefCount += pMesh != nullptr;
    return record->model.eError;
}

void CMeshTable::FreeMesh(const RenderModelMesh_t* pMesh) {
    const std::scoped_lock lock(m_mutex);
    // The address is the key, so callers must give back the very pointer they got, not a copy of
    // the mesh.
    const auto record =
        std::ranges::find(m_records, pMesh, [](auto& each) { return &each.published; });
    if (record == m_records.end()) {
        LogWithLevel(LogLevel_Error,
                     "FreeRenderModel called with %p which is not in the model list\n", pMesh);
    } else if (record->nRefCount == 0) {
        LogWithLevel(LogLevel_Error, "FreeRenderModel called with %p which has a zero refcount.\n",
                     pMesh);
    } else if (--record->nRefCount > 0) {
        LogWithLevel(LogLevel_Detail, "Releasing ref on rendermodel %s. New ref count %d\n",
                     record->sPath.c_str(), record->nRefCount);
    } else {
        LogWithLevel(LogLevel_Detail, "Freeing RM %s because it is out of references.\n",
                     record->sPath.c_str());
        // The mesh data goes with the record. The next LoadMesh of this path loads it anew.
        m_records.erase(record);
    }
}

void CMeshTable::LoadRenderModelInternal(const std::string& sPath) {
    ModelRecord_t record{.sPath = sPath, .model = LoadObjUtf8(sPath)};
    if (Mesh_t& mesh = record.model.mesh; !record.model.eError) {
        if (!Tessellate(mesh, sPath, m_settings)) {
            LogWithLevel(LogLevel_Error, "%s: failed to tessellate %s",
                         "CRenderModelManager::LoadRenderModelInternal", sPath.c_str());
        }
        // Filled in after Tessellate, which may change the vectors. These point into the record's
        // own vectors, so it has to be moved and not copied. 36 indices make 12 triangles.
        record.published = {.pVertices = mesh.vertices.data(),
                            .unVertexCount = static_cast<uint32_t>(mesh.vertices.size()),
                            .pIndices = mesh.indices.data(),
                            .unTriangleCount = static_cast<uint32_t>(mesh.indices.size() / 3),
                            .nDiffuseTextureId =
                                m_textures.FindOrAddTexture(record.model.sTexturePath, {})};
        LogInfo("Loaded render model: %s", sPath.c_str());
    }
    // Locked only now, so that LoadMesh and FreeMesh do not wait for the file to be read.
    const std::scoped_lock lock(m_mutex);
    m_records.push_back(std::move(record));
}
