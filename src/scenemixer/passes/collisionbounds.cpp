/*
 * Keeps the GPU geometry of the play area's bounds in step with the settings and with what the
 * chaperone interfaces report. UpdateCollisionBounds compares a key of settings and bounds hash,
 * and on a difference fetches the walls, reduces them to floor points and builds either line lists
 * or triangle meshes, depending on the pass. The free functions generate vertices on the CPU and
 * upload them. A failed upload releases that pass's geometry, and the missing geometry is what
 * makes the next call try again.
 */
#include "scenemixer/passes/collisionbounds.h"

#include "tandril/chaperone.h"
#include "tandril/chaperonesetup.h"
#include "tandril/internal/chaperoneinternal.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcore/log.h"
#include "vrcore/tracing.h"

#include <algorithm>

using namespace vr;

namespace {

bool Upload(IVRRenderer& renderer, std::span<const MeshVertex_t> vertices,
            CDynamicVertexBuffer& buffer) {
    // Too few vertices count as a failure and leave the buffer untouched, unlike an empty triangle
    // mesh, which UploadMesh accepts as built.
    if (vertices.size() < 3)
        return false;
    return buffer.Upload(&renderer, vertices);
}

/// Leaves a mesh without quads as it was; its count of 0 keeps it from being drawn.
bool UploadMesh(IVRRenderer& renderer, const Mesh_t<MeshVertex_t>& mesh, BoundsMesh_t& buffers) {
    // The count is set before the uploads, but bBuilt stays false until both buffers are filled. A
    // failure in between therefore leaves a mesh that IsDrawn rejects.
    buffers.unIndexCount = static_cast<uint32_t>(mesh.indices.size());
    buffers.bBuilt = mesh.indices.empty();
    if (buffers.bBuilt)
        return true;
    const auto unIndexBytes = static_cast<uint32_t>(mesh.indices.size() * sizeof(uint16_t));
    // A reference to the owner's pointer, because the resize may put another buffer there. The
    // pointer is tested after the resize for the same reason.
    IVRRenderer::IndexBuffer*& pIndices = buffers.indexBuffer.Slot(renderer);
    renderer.ResizeIndexBuffer(pIndices, unIndexBytes);
    if (!pIndices) {
        LogInfo("*** ERROR! Failed to create Collision Bounds index buffer!\n");
        return false;
    }
    renderer.UpdateIndexBuffer(pIndices, mesh.indices.data(), unIndexBytes);
    const auto unVertexBytes = static_cast<uint32_t>(mesh.vertices.size() * sizeof(MeshVertex_t));
    IVRRenderer::VertexBuffer*& pVertices = buffers.vertexBuffer.Slot(renderer);
    renderer.ResizeVertexBuffer(pVertices, unVertexBytes);
    if (!pVertices) {
        LogInfo("*** ERROR! Failed to create Collision Bounds vertex buffer!\n");
        return false;
    }
    renderer.UpdateVertexBuffer(pVertices, mesh.vertices.data(), unVertexBytes);
    buffers.bBuilt = true;
    return true;
}

} // namespace

bool UpdateCollisionBoundsGroundLoop(IVRRenderer& renderer, std::span<const HmdVector2_t> points,
                                     CDynamicVertexBuffer& buffer) {
    VR_TRACE_SCOPE("UpdateCollisionBoundsGroundLoop", "%s", "");
    return Upload(renderer, BuildCollisionBoundsGroundLoop(points), buffer);
}

bool UpdateCollisionBoundsSubdivided(IVRRenderer& renderer, std::span<const HmdVector2_t> points,
                                     const CollisionBoundsKey_t& key,
                                     CDynamicVertexBuffer& buffer) {
    VR_TRACE_SCOPE("UpdateCollisionBoundsSubdivided", "%s", "");
    return Upload(renderer, BuildCollisionBoundsWallMarkers(points, key.flHeight), buffer);
}

bool UpdateCollisionBoundsMeshes(std::vector<BoundsMesh_t>& meshes, BoundsMesh_t& extras,
                                 IVRRenderer& renderer, std::span<const HmdVector2_t> points,
                                 const CollisionBoundsKey_t& key,
                                 const std::optional<HmdQuad_t>& playArea) {
    const CollisionBoundsMeshes_t built = BuildCollisionBoundsMeshes(points, key, playArea);
    // Meshes that remain keep their buffers for the resize in UploadMesh. A failure stops the loop
    // with later meshes still from the previous bounds, so the caller has to drop them all.
    meshes.resize(built.walls.size());
    for (size_t i = 0; i < built.walls.size(); ++i) {
        if (!UploadMesh(renderer, built.walls[i], meshes[i]))
            return false;
    }
    return UploadMesh(renderer, built.extras, extras);
}

void CCollisionBounds::UpdateCollisionBounds(const CollisionBoundsParams_t& params,
                                             bool bDistortedPass) {
    VR_TRACE_SCOPE("CGraphicsDevice::UpdateCollisionBounds", "%s", "");
    IVRChaperoneSetup* pSetup = vr_internal::VRChaperoneSetup();
    IVRChaperoneInternal* pChaperone = vr_internal::VRChaperoneInternal();
    if (!pSetup || !pChaperone)
        return;
    // Read before the walls. If the bounds change in between, the key holds the older hash and the
    // next call builds again.
    const uint64_t ulBoundsHash = pChaperone->GetBoundsHash();
    if (IsUpToDate(params, ulBoundsHash, bDistortedPass))
        return;
    ++m_unChanges;
    // The height is limited here just as in IsUpToDate. If the two differed, a wall set higher
    // than 5 m would never match its key and would be rebuilt at each call.
    CollisionBoundsKey_t key{.nStyle = params.nStyle,
                             .flHeight = std::min(params.flWallHeight, k_flLargestBoundsHeight),
                             .ulBoundsHash = ulBoundsHash,
                             .bGroundPerimeterOn = params.bGroundPerimeterOn,
                             .bCenterMarkerOn = params.bCenterMarkerOn,
                             .bPlaySpaceOn = params.bPlaySpaceOn};
    m_CollisionBoundsKey = key;

    // Asked without a buffer, it only gives the count.
    uint32_t unCount = 0;
    pSetup->GetLiveCollisionBoundsInfo(nullptr, &unCount);
    if (unCount == 0)
        return ReleaseCollisionBounds();
    m_walls.resize(unCount);
    // The count may have changed since the first call. More walls than there is room for counts as
    // a failure, because the resize below would otherwise add quads that were never filled in.
    if (!pSetup->GetLiveCollisionBoundsInfo(m_walls.data(), &unCount) || unCount > m_walls.size()) {
        static int s_nFailures = 0;
        // The static counter is shared by all instances and limits this message to five in the
        // life of the process.
        if (s_nFailures++ < 5)
            LogInfo("ERROR! Failed to get Collision Bounds info "
                    "m_pChaperone->GetCollisionBoundsInfo( nQuadCount = %d )!\n",
                    unCount);
        return ReleaseCollisionBounds();
    }
    m_walls.resize(unCount);
    // Only where the walls meet the floor counts, the first corner of each.
    std::vector<HmdVector2_t> points;
    for (const HmdQuad_t& wall : m_walls)
        points.push_back({{wall.vCorners[0].v[0], wall.vCorners[0].v[2]}});
    // A default perimeter shrinks to one point. The builder then makes two meshes, the square and
    // an empty one, and the empty one still counts as built.
    key.bDefaultPerimeter = points.size() == 4 && pChaperone->IsDefaultPerimeter();
    if (key.bDefaultPerimeter)
        points.resize(1);
    // A failure is tried again at each call, but told once for the bounds that it is of.
    if (m_builtKey != key)
        m_bFailureLogged = false;
    // Stored a second time because bDefaultPerimeter was not known above. m_builtKey is compared
    // whole, so a change of that flag alone also allows a new failure message.
    m_CollisionBoundsKey = m_builtKey = key;

    if (bDistortedPass) {
        // If the loop fails, the markers are not tried. Either failure releases both, so the two
        // are kept or dropped together.
        if (!UpdateCollisionBoundsGroundLoop(m_renderer, points, m_CollisionBoundsGroundLoop) ||
            !UpdateCollisionBoundsSubdivided(m_renderer, points, key,
                                             m_CollisionBoundsWallMarkers)) {
            if (!std::exchange(m_bFailureLogged, true))
                LogInfo(" [GraphicsDevice] fail to update collison bounds in a distorted pass");
            ReleaseLines();
        }
        return;
    }
    HmdQuad_t playArea{};
    IVRChaperone* pPlayArea = vr_internal::VRChaperone();
    // Without corners the other meshes are still built, and just the rectangle is left out.
    const bool bPlayArea = pPlayArea && pPlayArea->GetPlayAreaCorners(&playArea);
    if (!UpdateCollisionBoundsMeshes(m_CollisionBoundsMeshes, m_CollisionBoundsExtras, m_renderer,
                                     points, key,
                                     bPlayArea ? std::optional(playArea) : std::nullopt)) {
        if (!std::exchange(m_bFailureLogged, true))
            LogInfo(" [GraphicsDevice] fail to update collison bounds in a non distorted pass");
        ReleaseMeshes();
    }
}

bool CCollisionBounds::IsUpToDate(const CollisionBoundsParams_t& params, uint64_t ulBoundsHash,
                                  bool bDistortedPass) const {
    const CollisionBoundsKey_t* pKey = m_CollisionBoundsKey ? &*m_CollisionBoundsKey : nullptr;
    // Settings of 6 m and 7 m both compare as 5 m, so going from one to the other builds nothing.
    if (!pKey || pKey->nStyle != params.nStyle ||
        pKey->flHeight != std::min(params.flWallHeight, k_flLargestBoundsHeight) ||
        pKey->ulBoundsHash != ulBoundsHash ||
        pKey->bGroundPerimeterOn != params.bGroundPerimeterOn ||
        pKey->bCenterMarkerOn != params.bCenterMarkerOn ||
        pKey->bPlaySpaceOn != params.bPlaySpaceOn)
        return false;
    // A mesh that the style leaves without quads is built as well, and not built again.
    if (bDistortedPass)
        return m_CollisionBoundsGroundLoop.GetVertexCount() > 0 &&
               m_CollisionBoundsWallMarkers.GetVertexCount() > 0;
    // all_of is true for an empty vector, so the first test is what makes released meshes count as
    // out of date.
    return !m_CollisionBoundsMeshes.empty() &&
           std::ranges::all_of(m_CollisionBoundsMeshes, &BoundsMesh_t::IsBuilt) &&
           m_CollisionBoundsExtras.IsBuilt();
}

void CCollisionBounds::ReleaseCollisionBounds() {
    // The key is kept. The next update builds again because the geometry is gone, not because the
    // key differs.
    ++m_unChanges;
    ReleaseMeshes();
    ReleaseLines();
}

void CCollisionBounds::ReleaseMeshes() {
    m_CollisionBoundsMeshes.clear();
    m_CollisionBoundsExtras = {};
}

void CCollisionBounds::ReleaseLines() {
    m_CollisionBoundsGroundLoop.Release();
    m_CollisionBoundsWallMarkers.Release();
}
