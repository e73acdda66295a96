#pragma once

#include "tandril/settings.h"
#include "vrcommon/rendermodels/objmodel.h"
#include "vrcommon/rendermodels/texturetable.h"

#include <list>

/// The loaded meshes by the paths of their files, counted by reference. For any thread.
class CMeshTable {
public:
    CMeshTable(CRenderModelLoadThread& loadThread, CTextureTable& textures,
               vr::IVRSettings& settings)
        : m_loadThread(loadThread), m_textures(textures), m_settings(settings) {}

    /// A failure is remembered, and answered again without another try.
    vr::EVRRenderModelError LoadMesh(const std::string& sPath, vr::RenderModelMesh_t*& pMesh);
    void FreeMesh(const vr::RenderModelMesh_t* pMesh);

private:
    struct ModelRecord_t {
        std::string sPath;
        ObjModel_t model;
        vr::RenderModelMesh_t published{};
        int nRefCount = 0;
    };

    void LoadRenderModelInternal(const std::string& sPath);

    CRenderModelLoadThread& m_loadThread;
    CTextureTable& m_textures;
    vr::IVRSettings& m_settings;
    std::mutex m_mutex;
    std::list<ModelRecord_t> m_records;
};
