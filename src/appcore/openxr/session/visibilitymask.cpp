/*
 * Hands the application the headset's hidden or visible area as an indexed mesh on the view plane
 * at distance 1. The system's mesh is a plain list of points in the unit square; points that
 * coincide are merged, the rest are projected back through the eye's projection, and the winding
 * is then made counter-clockwise. Only indices are rearranged for the winding, so vertices can
 * stay shared. A headset without such a mesh gives an empty mask and still succeeds.
 */
#include "appcore/openxr/core/arguments.h"
#include "appcore/openxr/core/entrypoints.h"
#include "appcore/openxr/session/session.h"
#include "tandril/system.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/math/matrix44.h"

using namespace vr;

namespace {

// Corresponds to a distance of about 0.00003 in the unit square of the system's mesh.
constexpr float k_flSamePointSquaredDistance = 1e-9f;

struct Mask_t {
    std::vector<XrVector2f> vertices; ///< On the view plane at a distance of 1.
    std::vector<uint32_t> indices;
};

bool GetHiddenAreaMeshData(EVREye eEye, EHiddenAreaMeshType eType, Mask_t& mask) {
    const HiddenAreaMesh_t mesh = vr_internal::VRSystem()->GetHiddenAreaMesh(eEye, eType);
    if (!mesh.pVertices || mesh.unCount == 0) {
        LogWithLevel(LogLevel_Detail,
                     "GetHiddenAreaMeshData: no hidden area mesh data available\n");
        return true;
    }
    // With near at 1, clip depth 0 lies at distance 1, which is where the vertices have to end up.
    const auto viewFromClip =
        Matrix44_Invert(vr_internal::VRSystem()->GetProjectionMatrix(eEye, 1, 2));
    if (!viewFromClip)
        return QXR_ERROR(false, "GetHiddenAreaMeshData: failed to invert projectin matrix\n");

    std::vector<HmdVector2_t> distinct;
    // The count is in points for a line loop but in triangles otherwise: 10 triangles are 30
    // points.
    for (const HmdVector2_t& point :
         std::span(mesh.pVertices, mesh.unCount * (eType == HiddenAreaMesh_LineLoop ? 1 : 3))) {
        const auto iSame = std::ranges::find_if(distinct, [&](const HmdVector2_t& other) {
            return Vector_Dot(point - other, point - other) < k_flSamePointSquaredDistance;
        });
        // If nothing matched, this is the current size of the list, which is just the index the
        // new vertex gets below. It must be taken before the push, which can invalidate the
        // iterator.
        mask.indices.push_back(iSame - distinct.begin());
        if (iSame != distinct.end())
            continue;
        distinct.push_back(point);
        // Stretches 0..1 to clip space's -1..1: (0.5, 0.5) becomes the centre (0, 0), and (0, 1)
        // becomes (-1, 1).
        const HmdVector3_t vertex =
            Matrix44_ProjectPoint(*viewFromClip, {{2 * point.v[0] - 1, 2 * point.v[1] - 1, 0}});
        mask.vertices.push_back({vertex.v[0], vertex.v[1]});
    }
    return true;
}

// The sign of the cross product with y up: (0,0), (0,1), (1,0) gives 0 < 1, clockwise. Points on
// one line give false and are left as they are.
bool IsClockwise(const XrVector2f& a, const XrVector2f& b, const XrVector2f& c) {
    return (b.x - a.x) * (c.y - a.y) < (b.y - a.y) * (c.x - a.x);
}

void MakeCounterClockwise(Mask_t& mask, bool bLoop) {
    const auto vertex = [&](size_t unSlot) { return mask.vertices[mask.indices[unSlot]]; };
    // Keeps an empty mask from being indexed below.
    if (mask.indices.size() < 3)
        return;
    if (bLoop) {
        // Judges the whole loop by its first edge as seen from the view axis, which relies on the
        // loop running around that axis.
        if (IsClockwise({0, 0}, vertex(0), vertex(1)))
            std::ranges::reverse(mask.indices);
        return;
    }
    for (size_t unFirst = 0; unFirst < mask.indices.size(); unFirst += 3) {
        // Exchanging two corners turns a triangle round without touching its neighbours.
        if (IsClockwise(vertex(unFirst), vertex(unFirst + 1), vertex(unFirst + 2)))
            std::swap(mask.indices[unFirst], mask.indices[unFirst + 2]);
    }
}

} // namespace

XrResult qxr_xrGetVisibilityMaskKHR(XrSession hSession, XrViewConfigurationType eConfiguration,
                                    uint32_t unView, XrVisibilityMaskTypeKHR eType,
                                    XrVisibilityMaskKHR* pMask) {
    QXR_REQUIRE(CQxrSession, session, hSession);
    if (const XrResult eResult = session.GetInstance().CheckViewConfigurationType(eConfiguration))
        return QXR_ERROR(eResult, "xrGetVisibilityMask: invalid view configuration type (%i)\n",
                         eConfiguration);
    if (unView > Eye_Right)
        return QXR_ERROR(XR_ERROR_VALIDATION_FAILURE, "xrGetVisibilityMask: invalid view index\n");
    if (!IsValidStructure(pMask))
        return QXR_ERROR(XR_ERROR_VALIDATION_FAILURE, "xrGetVisibilityMask: null visibilityMask\n");
    // The two enumerations are in the same order.
    const uint32_t unMeshType = eType - XR_VISIBILITY_MASK_TYPE_HIDDEN_TRIANGLE_MESH_KHR;
    // The subtraction is unsigned, so a type below the first wraps to a huge number and this one
    // test catches both ends.
    if (unMeshType >= HiddenAreaMesh_Count)
        return QXR_ERROR(XR_ERROR_VALIDATION_FAILURE,
                         "xrGetVisibilityMask: invalid visibility mask type\n");

    Mask_t mask;
    if (!GetHiddenAreaMeshData(EVREye(unView), EHiddenAreaMeshType(unMeshType), mask))
        return XR_ERROR_RUNTIME_FAILURE;
    MakeCounterClockwise(mask, unMeshType == HiddenAreaMesh_LineLoop);

    // If either capacity is 0, both arrays are treated as a request for counts and neither is
    // filled.
    const bool bFill = pMask->vertexCapacityInput != 0 && pMask->indexCapacityInput != 0;
    // Written ahead of the vertices, so the application learns this count even if that step
    // returns early.
    pMask->indexCountOutput = mask.indices.size();
    QXR_TRY(Enumerate(mask.vertices, bFill ? pMask->vertexCapacityInput : 0,
                      &pMask->vertexCountOutput, pMask->vertices));
    return Enumerate(mask.indices, bFill ? pMask->indexCapacityInput : 0, &pMask->indexCountOutput,
                     pMask->indices);
}
