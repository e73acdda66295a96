#pragma once

#include "appcore/system/systemdisplay.h"

#include <vector>

/// The parts of each eye's image that the lens hides, fitted to the application's field of view.
/// They are read from the headset once, and stay in place until Reset. For any thread.
class CHiddenAreaMeshes {
public:
    CHiddenAreaMeshes(const SystemContext_t& context, const CSystemDisplay& display)
        : m_context(context), m_display(display) {}

    void Reset();
    vr::HiddenAreaMesh_t Get(vr::EVREye eEye, vr::EHiddenAreaMeshType eType);

private:
    using Vertices_t = std::vector<vr::HmdVector2_t>;
    using EyeMeshes_t = std::array<Vertices_t, vr::HiddenAreaMesh_Count>;

    EyeMeshes_t LoadHiddenAreaMeshes(vr::EVREye eEye, bool bNeverEmpty) const;
    Vertices_t ReadMesh(vr::EVREye eEye, vr::EHiddenAreaMeshType eType) const;
    void ApplyFovScaleToMesh(vr::EVREye eEye, Vertices_t& vertices, const FovScale_t& scale) const;

    const SystemContext_t& m_context;
    const CSystemDisplay& m_display;

    std::mutex m_mutex;
    std::optional<PerEye_t<EyeMeshes_t>> m_meshes;
};

/// Carries points of one projection's image into another's. The two lists may be the same.
/// False, with nothing written, when `from` has no inverse.
bool ReprojectVertices(const vr::HmdMatrix44_t& from, const vr::HmdMatrix44_t& to, uint32_t unCount,
                       const vr::HmdVector2_t* pSrcVertices, vr::HmdVector2_t* pDstVertices);
