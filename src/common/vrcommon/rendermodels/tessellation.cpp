/*
 * Refines a mesh by halving edges that are too long, until each triangle is within the limits from
 * the settings. Tessellate reads the limits, lets a CTessellator build a new mesh and replaces the
 * caller's mesh only after the whole run has succeeded. The tessellator feeds each source triangle
 * to SplitTriangle, which calls itself on the pieces and writes out those that need no more
 * splitting. Every vertex, old or new, passes through AddTessellationVertex, which merges equal
 * ones with the help of a sorted index.
 */
#include "vrcommon/rendermodels/tessellation.h"

#include "vrcommon/math/vector.h"
#include "vrcore/log.h"
#include "vrcore/paths.h"
#include "vrcore/timer.h"

#include <array>
#include <map>
#include <optional>

using vr::RenderModelVertex_t;

namespace {

// ReadLimits refuses anything smaller, and with it zero and negative limits, which no amount of
// splitting could satisfy.
constexpr float k_flSmallestLimit = 1e-4f;
// Far below k_flSmallestLimit, so a midpoint does not merge with the ends of its edge: an edge
// just over 1e-4 has its midpoint 5e-5 from either end.
constexpr float k_flMergeDistance = 1e-6f;

/// An edge between positions that floats cannot halve any further would split for ever.
constexpr int k_nDeepestSplit = 64;

/// In metres. A length overrides the extents along the axes.
struct EdgeLimits_t {
    std::optional<float> length;
    std::optional<float> extents[3];

    bool IsAnySet() const { return length || extents[0] || extents[1] || extents[2]; }

    // An edge exactly at a limit does not exceed it. Axes without a limit are ignored: if only x
    // is limited, to 0.01, an edge of (0.005, 0.3, 0) stays whole.
    bool AreExceededBy(const vr::HmdVector3_t& edge) const {
        if (length)
            return Vector_LengthSquared(edge) > *length * *length;
        for (int nAxis = 0; nAxis < 3; ++nAxis) {
            if (extents[nAxis] && std::abs(edge.v[nAxis]) > *extents[nAxis])
                return true;
        }
        return false;
    }
};

// Nullopt means that a limit was refused, which is not the same as limits with none set. For the
// name body, the keys are body, body.x, body.y and body.z. The axis keys are checked even when a
// length overrides them, so one that is too small still fails the model.
std::optional<EdgeLimits_t> ReadLimits(const std::string& sName, vr::IVRSettings& settings) {
    const auto read = [&](const std::string& sKey) {
        vr::EVRSettingsError eError = vr::VRSettingsError_None;
        const float flValue = settings.GetFloat("tessellation", sKey.c_str(), &eError);
        return eError == vr::VRSettingsError_None ? std::optional(flValue) : std::nullopt;
    };

    EdgeLimits_t limits{.length = read(sName)};
    if (limits.length && *limits.length < k_flSmallestLimit) {
        LogWithLevel(LogLevel_Error, "Tessellation length %s=%f is too small!", sName.c_str(),
                     *limits.length);
        return std::nullopt;
    }
    for (int nAxis = 0; nAxis < 3; ++nAxis) {
        const std::string sKey = sName + '.' + "xyz"[nAxis];
        const std::optional<float> extent = limits.extents[nAxis] = read(sKey);
        if (extent && *extent < k_flSmallestLimit) {
            LogWithLevel(LogLevel_Error, "Tessellation edge %s=%f is too small!", sKey.c_str(),
                         *extent);
            return std::nullopt;
        }
    }
    return limits;
}

/// A triangle's corners, then the midpoints of the edges opposite them.
enum EPoint : uint8_t { A, B, C, BC, CA, AB };

/// The pieces of a triangle, by which of its edges split: bit 0 is BC, bit 1 CA, bit 2 AB.
constexpr struct {
    // It is 0 for a triangle without split edges, which ends the recursion. The pieces below keep
    // the winding of the whole triangle, so no face flips. Index 3, for example, has BC and CA
    // split: one piece cuts off corner C, and two more share the line from BC to A.
    size_t unCount;
    EPoint triangles[4][3];
} k_splits[8] = {
    {},
    {2, {{C, A, BC}, {BC, A, B}}},
    {2, {{A, B, CA}, {CA, B, C}}},
    {3, {{C, CA, BC}, {BC, CA, A}, {BC, A, B}}},
    {2, {{C, A, AB}, {AB, B, C}}},
    {3, {{B, BC, AB}, {AB, BC, C}, {AB, C, A}}},
    {3, {{A, AB, CA}, {CA, AB, B}, {CA, B, C}}},
    {4, {{A, AB, CA}, {CA, AB, BC}, {BC, AB, B}, {CA, BC, C}}},
};

// Normals and texture coordinates count too, so vertices along a hard edge or a texture seam stay
// separate although their positions agree.
bool IsSameVertex(const RenderModelVertex_t& a, const RenderModelVertex_t& b) {
    return Vector_Distance(a.vPosition, b.vPosition) <= k_flMergeDistance &&
           Vector_Distance(a.vNormal, b.vNormal) <= k_flMergeDistance &&
           Vector_Distance(a.vTextureCoordinate, b.vTextureCoordinate) <= k_flMergeDistance;
}

class CTessellator {
public:
    explicit CTessellator(const EdgeLimits_t& limits) : m_limits(limits) {}

    // Good for one run per object, because the mesh is moved out while m_sorted keeps its old
    // entries. Vertices that no triangle uses are dropped, and one or two indices left over at the
    // end are ignored.
    std::optional<Mesh_t> Run(const Mesh_t& source) {
        for (size_t i = 0; i + 2 < source.indices.size(); i += 3) {
            const auto a = AddTessellationVertex(source.vertices[source.indices[i]]);
            const auto b = AddTessellationVertex(source.vertices[source.indices[i + 1]]);
            const auto c = AddTessellationVertex(source.vertices[source.indices[i + 2]]);
            if (!a || !b || !c || !SplitTriangle(*a, *b, *c, 0))
                return std::nullopt;
        }
        return std::move(m_mesh);
    }

private:
    std::optional<uint16_t> AddTessellationVertex(const RenderModelVertex_t& vertex) {
        // Sorted along a unit direction that no flat face of a model is square to.
        const double flKey =
            Vector_Dot(Vector_ToDouble(vertex.vPosition), {{0.7265, 0.5484, 0.4140}});
        // A NaN key would break the ordering that the multimap depends on.
        if (!std::isfinite(flKey))
            return std::nullopt;
        // The direction has length 1, so moving a point by some distance changes its key by no
        // more than that. Every vertex near enough to merge therefore lies in this window, and the
        // others need no comparison.
        for (auto near = m_sorted.lower_bound(flKey - k_flMergeDistance);
             near != m_sorted.end() && near->first <= flKey + k_flMergeDistance; ++near) {
            if (IsSameVertex(m_mesh.vertices[near->second], vertex))
                return near->second;
        }
        // Indices have 16 bits, so a mesh that grows too large has to fail here before an index
        // could wrap.
        if (m_mesh.vertices.size() >= Mesh_t::k_unMaxVertices)
            return std::nullopt;
        m_mesh.vertices.push_back(vertex);
        return m_sorted.emplace(flKey, m_mesh.vertices.size() - 1)->second;
    }

    // The sum is the same in either order, so the triangle across the edge, which runs through it
    // the other way, gets a midpoint at the same position and no gap opens.
    std::optional<uint16_t> AddEdgeMidpoint(const RenderModelVertex_t& p,
                                            const RenderModelVertex_t& q) {
        return AddTessellationVertex({(p.vPosition + q.vPosition) * 0.5f,
                                      (p.vNormal + q.vNormal) * 0.5f,
                                      (p.vTextureCoordinate + q.vTextureCoordinate) * 0.5f});
    }

    // Tests each edge on its own, then repeats on the pieces. With a length limit of 0.01, an edge
    // of 0.03 becomes 0.015 and then 0.0075, so it takes two rounds. False gives up the whole
    // mesh, not just this triangle.
    bool SplitTriangle(uint16_t a, uint16_t b, uint16_t c, int nDepth) {
        std::array<uint16_t, 6> points{a, b, c};
        uint32_t unSplitEdges = 0;
        for (int nEdge = 0; nEdge < 3; ++nEdge) {
            // These are copies because AddEdgeMidpoint can grow the vertex vector, which would
            // leave references into it dangling.
            const RenderModelVertex_t p = m_mesh.vertices[points[(nEdge + 1) % 3]];
            const RenderModelVertex_t q = m_mesh.vertices[points[(nEdge + 2) % 3]];
            if (!m_limits.AreExceededBy(q.vPosition - p.vPosition))
                continue;
            const std::optional<uint16_t> midpoint = AddEdgeMidpoint(p, q);
            if (!midpoint || nDepth == k_nDeepestSplit)
                return false;
            points[BC + nEdge] = *midpoint;
            unSplitEdges |= 1 << nEdge;
        }

        if (unSplitEdges == 0)
            m_mesh.indices.insert(m_mesh.indices.end(), {a, b, c});
        const auto& split = k_splits[unSplitEdges];
        for (size_t i = 0; i < split.unCount; ++i) {
            const EPoint* piece = split.triangles[i];
            if (!SplitTriangle(points[piece[0]], points[piece[1]], points[piece[2]], nDepth + 1))
                return false;
        }
        return true;
    }

    EdgeLimits_t m_limits;
    Mesh_t m_mesh;
    std::multimap<double, uint16_t> m_sorted;
};

} // namespace

bool Tessellate(Mesh_t& mesh, const std::string& sModelPath, vr::IVRSettings& settings) {
    const double flStart = GetSecondsSinceStart();
    const auto limits = ReadLimits(StripExtension(GetFileName(sModelPath)), settings);
    // A model without limits counts as success, a refused limit as failure.
    if (!limits || !limits->IsAnySet())
        return limits.has_value();

    std::optional<Mesh_t> finer = CTessellator(*limits).Run(mesh);
    if (!finer) {
        LogWithLevel(LogLevel_Error, "%s: too many verts; aborting",
                     "CRenderModelManager::Tessellate");
        return false;
    }
    LogInfo("Tessellation took %f.2ms\n", (GetSecondsSinceStart() - flStart) * 1000);
    // Every split adds triangles, so equal counts mean that nothing was split. The original then
    // stays, with its own vertex order.
    if (finer->indices.size() != mesh.indices.size()) {
        LogInfo("Upresing %s from %d to %d tris", sModelPath.c_str(),
                static_cast<int>(mesh.indices.size() / 3),
                static_cast<int>(finer->indices.size() / 3));
        mesh = *std::move(finer);
    }
    return true;
}
