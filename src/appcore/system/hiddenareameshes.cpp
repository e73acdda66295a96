/*
 * Reads the hidden-area meshes of both eyes from the headset's properties, fits them to the
 * application's field of view and hands out pointers into the kept copies. The first valid request
 * after a reset loads every type for both eyes; later ones only look them up. A load trims the raw
 * vertices, derives a missing outline and then moves the points from the unscaled projection to
 * the scaled one. One mutex covers loading and lookup, but a returned pointer is good only until
 * the next reset.
 */
#include "appcore/system/hiddenareameshes.h"

#include "appcore/system/meshoutline.h"
#include "tandril/propertyaccessor.h"
#include "vrcommon/math/matrix44.h"
#include "vrcore/assert.h"
#include "vrcore/environment.h"

using namespace vr;

namespace {

/// The store's id of a title that fails on a headset without a hidden area.
constexpr std::string_view k_svTitleNeedingMesh = "740310";
constexpr HmdVector2_t k_degenerateTriangle[] = {{{0.0001f, 0.0001f}}, {{0, 0}}, {{0, 0}}};

// A line loop is counted in points and the other types in triangles, so six vertices are six
// elements or two.
constexpr uint32_t GetVerticesPerElement(EHiddenAreaMeshType eType) {
    return eType == HiddenAreaMesh_LineLoop ? 1 : 3;
}

} // namespace

bool ReprojectVertices(const HmdMatrix44_t& from, const HmdMatrix44_t& to, uint32_t unCount,
                       const HmdVector2_t* pSrcVertices, HmdVector2_t* pDstVertices) {
    VR_ASSERT(pSrcVertices != nullptr && pDstVertices != nullptr);
    if (!pSrcVertices || !pDstVertices)
        return false;
    const std::optional<HmdMatrix44_t> inverse = Matrix44_Invert(from);
    if (!inverse) {
        LogWithLevel(LogLevel_Error, "ReprojectVertices: Failed to invert projectin matrix\n");
        return false;
    }
    for (uint32_t i = 0; i < unCount; ++i) {
        // The coordinates are copied out before the write, which is what lets source and
        // destination be one list.
        const auto [u, v] = pSrcVertices[i].v;
        // Image coordinates run from 0 to 1 and projected ones from -1 to 1, so u = 0.75 goes in
        // as 0.5 and is mapped back the same way below.
        const HmdVector3_t inView = Matrix44_ProjectPoint(*inverse, {{2 * u - 1, 2 * v - 1, 0}});
        const HmdVector3_t projected = Matrix44_ProjectPoint(to, inView);
        pDstVertices[i] = {{(projected.v[0] + 1) / 2, (projected.v[1] + 1) / 2}};
    }
    return true;
}

void CHiddenAreaMeshes::Reset() {
    const std::scoped_lock lock(m_mutex);
    m_meshes.reset();
}

HiddenAreaMesh_t CHiddenAreaMeshes::Get(EVREye eEye, EHiddenAreaMeshType eType) {
    if ((eEye != Eye_Left && eEye != Eye_Right) || eType < 0 || eType >= HiddenAreaMesh_Count)
        return {};

    // Held through the whole load, which may take the display's cache mutex and then the tracking
    // lock. Nothing that holds either of those may call in here.
    const std::scoped_lock lock(m_mutex);
    if (!m_meshes) {
        const bool bNeverEmpty =
            eType == HiddenAreaMesh_Standard &&
            GetEnvironmentVariableAsString("QuarnAppId") == k_svTitleNeedingMesh;
        m_meshes = {LoadHiddenAreaMeshes(Eye_Left, bNeverEmpty),
                    LoadHiddenAreaMeshes(Eye_Right, bNeverEmpty)};
    }
    const Vertices_t& vertices = (*m_meshes)[eEye][eType];
    return {vertices.empty() ? nullptr : vertices.data(),
            static_cast<uint32_t>(vertices.size() / GetVerticesPerElement(eType))};
}

CHiddenAreaMeshes::Vertices_t CHiddenAreaMeshes::ReadMesh(EVREye eEye,
                                                          EHiddenAreaMeshType eType) const {
    IAppCoreInternal& core = m_context.core;
    // The properties lie in pairs, left eye first: type 1 for the right eye is the first property
    // plus 3.
    const auto eProperty = ETrackedDeviceProperty(Prop_DisplayHiddenArea_First + 2 * eType + eEye);
    Vertices_t vertices = CPropertyAccessor(core.GetPropertyManager())
                              .GetArray<HmdVector2_t>(
                                  core.TrackedDeviceToPropertyContainer(k_unTrackedDeviceIndex_Hmd),
                                  eProperty, nullptr, k_unHiddenAreaPropertyTag);
    // Drops an incomplete last triangle, so seven vertices become six; a line loop loses nothing.
    vertices.resize(vertices.size() - vertices.size() % GetVerticesPerElement(eType));
    return vertices;
}

CHiddenAreaMeshes::EyeMeshes_t CHiddenAreaMeshes::LoadHiddenAreaMeshes(EVREye eEye,
                                                                       bool bNeverEmpty) const {
    EyeMeshes_t meshes;
    for (size_t unType = 0; unType < meshes.size(); ++unType)
        meshes[unType] = ReadMesh(eEye, EHiddenAreaMeshType(unType));

    // From the inverse mesh as the driver gave it, so that the outline is scaled once.
    if (meshes[HiddenAreaMesh_LineLoop].empty() && !meshes[HiddenAreaMesh_Inverse].empty())
        meshes[HiddenAreaMesh_LineLoop] =
            DeriveLineLoopFromInverseMesh(meshes[HiddenAreaMesh_Inverse]);

    const auto scale = CApplicationSettings(m_context).ReadFovScaleSettings();
    for (Vertices_t& vertices : meshes) {
        if (!vertices.empty() && scale)
            ApplyFovScaleToMesh(eEye, vertices, *scale);
        else if (vertices.empty() && bNeverEmpty)
            vertices.assign(std::begin(k_degenerateTriangle), std::end(k_degenerateTriangle));
    }
    return meshes;
}

void CHiddenAreaMeshes::ApplyFovScaleToMesh(EVREye eEye, Vertices_t& vertices,
                                            const FovScale_t& scale) const {
    // Any two planes will do.
    const auto Project = [&](const std::optional<FovScale_t>& narrowing) {
        return BuildProjectionMatrix(m_display.GetTangents(eEye, narrowing), 1, 2);
    };
    // The list must not be empty, since its data pointer could then be null. If the unscaled
    // projection has no inverse, the vertices stay as they were.
    ReprojectVertices(Project(std::nullopt), Project(scale), vertices.size(), vertices.data(),
                      vertices.data());
}
