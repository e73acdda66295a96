#pragma once

#include "scenemixer/passes/collisionboundsmeshes.h"
#include "vrcommon/vrrenderer/dynamicvertexbuffer.h"

#include <vector>

/// How the system layer wants the play area's bounds drawn in a frame, from the section
/// "collisionBounds".
struct CollisionBoundsParams_t {
    int32_t nStyle = 0; ///< As CollisionBoundsKey_t's.
    bool bGroundPerimeterOn = false;
    bool bCenterMarkerOn = false;
    bool bPlaySpaceOn = false;
    float flWallHeight = 0; ///< Metres; drawn at most 5 high.
};

/// One triangle list of the bounds on the GPU, of MeshVertex_t and 16-bit indices.
struct BoundsMesh_t {
    COwnedVertexBuffer vertexBuffer;
    COwnedIndexBuffer indexBuffer;
    uint32_t unIndexCount = 0; ///< 0: nothing to draw.
    bool bBuilt = false;       ///< From the current bounds, with its buffers where it has quads.

    bool IsBuilt() const { return bBuilt; }
    bool IsDrawn() const { return bBuilt && unIndexCount > 0; }
};

/// The meshes of the play area's bounds, built from what the play-area service reports and kept
/// until the bounds or the way they are drawn change. In the system layer's own textures they are
/// triangle meshes; straight on the panel, line lists fine enough to bend with the lens.
/// Render thread only.
class CCollisionBounds {
public:
    explicit CCollisionBounds(IVRRenderer& renderer) : m_renderer(renderer) {}

    /// Each time the system layer is drawn, before its bounds are.
    void UpdateCollisionBounds(const CollisionBoundsParams_t& params, bool bDistortedPass);
    /// Destroys all the geometry; the next update builds it again.
    void ReleaseCollisionBounds();
    /// When the play area has changed.
    void ResetCollisionBounds() { ReleaseCollisionBounds(); }

    /// The outline as a whole first, then one for each wall.
    const std::vector<BoundsMesh_t>& GetMeshes() const { return m_CollisionBoundsMeshes; }
    /// The ground perimeter, the centre marker and the play area's rectangle.
    const BoundsMesh_t& GetExtras() const { return m_CollisionBoundsExtras; }
    const CDynamicVertexBuffer& GetGroundLoop() const { return m_CollisionBoundsGroundLoop; }
    const CDynamicVertexBuffer& GetWallMarkers() const { return m_CollisionBoundsWallMarkers; }
    /// Grows whenever the geometry is built anew or destroyed.
    uint32_t GetChangeCount() const { return m_unChanges; }

private:
    bool IsUpToDate(const CollisionBoundsParams_t& params, uint64_t ulBoundsHash,
                    bool bDistortedPass) const;
    void ReleaseMeshes();
    void ReleaseLines();

    IVRRenderer& m_renderer;
    std::optional<CollisionBoundsKey_t> m_CollisionBoundsKey;
    std::vector<BoundsMesh_t> m_CollisionBoundsMeshes;
    BoundsMesh_t m_CollisionBoundsExtras;
    CDynamicVertexBuffer m_CollisionBoundsGroundLoop{sizeof(MeshVertex_t) * 1024};
    CDynamicVertexBuffer m_CollisionBoundsWallMarkers{sizeof(MeshVertex_t) * 1024};
    std::vector<vr::HmdQuad_t> m_walls;
    std::optional<CollisionBoundsKey_t> m_builtKey; ///< That the last build was of.
    bool m_bFailureLogged = false;
    uint32_t m_unChanges = 0;
};

/// The outline on the floor, each edge in short pieces. False for fewer than three vertices, or
/// when it cannot be uploaded.
bool UpdateCollisionBoundsGroundLoop(IVRRenderer& renderer,
                                     std::span<const vr::HmdVector2_t> points,
                                     CDynamicVertexBuffer& buffer);
/// Rows of small rectangle outlines up each wall, to its height.
bool UpdateCollisionBoundsSubdivided(IVRRenderer& renderer,
                                     std::span<const vr::HmdVector2_t> points,
                                     const CollisionBoundsKey_t& key, CDynamicVertexBuffer& buffer);
/// The triangle meshes: one more than there are points, and the extras. False when a buffer
/// cannot be made.
bool UpdateCollisionBoundsMeshes(std::vector<BoundsMesh_t>& meshes, BoundsMesh_t& extras,
                                 IVRRenderer& renderer, std::span<const vr::HmdVector2_t> points,
                                 const CollisionBoundsKey_t& key,
                                 const std::optional<vr::HmdQuad_t>& playArea);
