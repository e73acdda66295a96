/*
 * Works out where the nodes of the scene graph stand. The visits read and rewrite m_state.place,
 * the placement that the walk hands down, so each one builds on what the nodes above it left
 * there. Placements are in standing space and come from parents, paths, device poses, the
 * dashboard, grabs or remote channels. Where a needed source is absent, most visits stop the
 * children rather than show them in a wrong place.
 */
#include "scenemixer/scenegraph/scenegraphrenderer.h"

#include "scenemixer/scenegraph/placement.h"
#include "tandril/containerhandles.h"
#include "tandril/propertyaccessor.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcore/assert.h"

using namespace vr;

namespace {

// How a constraint projects what is below it.
constexpr int32_t k_nProjectNone = 0;
constexpr int32_t k_nProjectOntoGround = 1;      ///< The standing space's height 0.
constexpr int32_t k_nProjectOntoChosenFloor = 2; ///< The floor that the play area's editing has.

} // namespace

// The tag picks the source: a matrix is read as a property, a pose sample goes through
// m_remotePoses, and other paths are a device's pose times the path's offset from that device.
std::optional<HmdMatrix34_t> CSceneGraphRenderer::ResolveTransformPath(const SGPathRef_t& path) {
    if (path.sPath.empty())
        return std::nullopt;
    if (path.unTag == k_unHmdMatrix34PropertyTag)
        return CPathAccessor(vr_internal::VRPaths())
            .TryGet<HmdMatrix34_t>(k_ulRootPathContainer, path.ulHandle);
    if (path.unTag == k_unPoseSamplePropertyTag) {
        auto pose = m_remotePoses.Resolve(path.ulHandle, m_pFrame->readPoseSample(path.ulHandle),
                                          m_pFrame->flNow, m_pFrame->xfStandingFromRaw);
        // The children are stopped here because Visit(CTransform) takes an empty result for
        // m_transformPath as "not driven" and would carry on without the pose.
        if (!pose)
            StopChildren();
        return pose;
    }
    if (const auto pose = m_pFrame->findPathPose(path.ulHandle))
        return m_pFrame->poses[pose->unDevice] * pose->xfDeviceFromPath;
    return std::nullopt;
}

// The first parent that is set wins, in the order id, path, device, origin; with none set the
// inherited placement stays. Only a parent named by id also replaces the curvature pitch. On false
// the caller has to stop the children.
bool CSceneGraphRenderer::EnterParent(const sg::CTransform& elem) {
    HmdMatrix34_t& transform = m_state.place.transform;
    if (!elem.m_sParentId.empty()) {
        const Placement_t* pParent = AwaitPlacement(elem.m_sParentId);
        if (!pParent)
            return false;
        m_state.place = *pParent;
    } else if (!elem.m_parentPath.sPath.empty()) {
        const auto parent = ResolveTransformPath(elem.m_parentPath);
        if (!parent)
            return false;
        transform = *parent;
    } else if (elem.m_unParentTrackedDevice != k_unTrackedDeviceIndexInvalid) {
        VR_ASSERT(elem.m_unParentTrackedDevice < vr::k_unMaxTrackedDeviceCount);
        // The index goes straight into poses, so one out of range has to end here.
        if (elem.m_unParentTrackedDevice >= k_unMaxTrackedDeviceCount)
            return false;
        transform = m_pFrame->poses[elem.m_unParentTrackedDevice];
    } else if (elem.m_eParentOrigin) {
        // Placements are relative to the standing origin already, hence the identity for it.
        transform = elem.m_eParentOrigin == TrackingUniverseSeated ? m_pFrame->xfStandingFromSeated
                    : elem.m_eParentOrigin == TrackingUniverseRaw  ? m_pFrame->xfStandingFromRaw
                                                                   : k_identityMatrix34;
    }
    return true;
}

float CSceneGraphRenderer::GetFrameGrowth(float flFactor) {
    // The factor says how much of the frame's scaling is followed: at a frame scale of 1.5, a
    // factor of 0.5 gives (1.5 - 1) * 0.5 + 1 = 1.25. A factor of 0, or no frame, gives 1.
    return flFactor != 0 && m_state.pFrameNode ? (GetFrameScale() - 1) * flFactor + 1 : 1;
}

void CSceneGraphRenderer::Visit(sg::CTransform& node) {
    if (!EnterParent(node))
        return StopChildren();

    // These are references, so the writes below change the placement that the children inherit.
    auto& [transform, flPitch] = m_state.place;
    flPitch += node.m_flCurvaturePitch;
    if (const auto driven = ResolveTransformPath(node.m_transformPath))
        transform = transform * *driven;
    if (const SGPanelRenderEntry* pPanel = GetPanelEntry(m_state.unPanel);
        node.m_bInvertParentPanelPitch && pPanel) {
        const float flPanelPitch = pPanel->geometry.flPitch;
        // The panel's pitch leaves the running sum and enters the matrix as a turn about x; the
        // two have to change together.
        flPitch -= flPanelPitch;
        transform = transform * AxisAngleToMatrix34({{1, 0, 0}}, flPanelPitch);
    }
    // This has to come before the product below, or it would strip the node's own scale as well.
    if (node.m_bIgnoreParentScale)
        transform = Matrix34_RemoveScale(transform);
    // A point is scaled first, then rotated and moved, then taken through m_matrix and last
    // through the parent.
    transform =
        transform * node.m_matrix *
        Quaternion_ToMatrix34(node.m_qRotation, node.m_translation.Evaluate(m_pFrame->drivers)) *
        Matrix34_FromScale(node.m_vScale * GetFrameGrowth(node.m_flFrameResizeScaleFactor));
}

void CSceneGraphRenderer::Visit(sg::COverrideTransform& node) {
    HmdMatrix34_t& transform = m_state.place.transform;
    if (node.m_vTranslation)
        Matrix34_SetTranslation(transform, *node.m_vTranslation);
    // The inherited scale is taken out first, so that the new one replaces it instead of
    // multiplying it.
    if (node.m_vScale)
        transform = Matrix34_RemoveScale(transform) * Matrix34_FromScale(*node.m_vScale);
}

void CSceneGraphRenderer::Visit(sg::CDashboardTransform& node) {
    m_dashboard.Use(node, *m_pFrame);
    if (!m_dashboard.Get())
        return StopChildren();
    m_state.place.transform = *m_dashboard.Get();
}

void CSceneGraphRenderer::Visit(sg::CHeadFacingTransform& node) {
    const HmdMatrix34_t& head = m_pFrame->GetHead();
    // With the world's up the node stays level when the head tilts; with the head's own y axis it
    // rolls along.
    m_state.place.transform =
        LookAtPoint(m_state.place.transform, Matrix34_GetTranslation(head),
                    node.m_bWorldUp ? k_vWorldUp : Matrix34_GetColumn(head, 1));
}

void CSceneGraphRenderer::Visit(sg::CCalloutTransform& node) {
    // Only the head's yaw turns the offset, so looking up or down doesn't move the callout. The
    // translation stands on the left, so it shifts the node without turning it.
    const HmdMatrix34_t heading = Matrix34_FromYaw(Matrix34_GetYaw(m_pFrame->GetHead()));
    m_state.place.transform =
        Matrix34_FromTranslation(Matrix34_TransformDirection(heading, node.m_vOffset)) *
        m_state.place.transform;
}

void CSceneGraphRenderer::Visit(sg::CLineConstrainedTransform& node) {
    const Placement_t* pSource = AwaitPlacement(node.m_sSourceId);
    const Placement_t* pTarget = AwaitPlacement(node.m_sTargetId);
    if (!pSource || !pTarget)
        return;
    const HmdVector3_t vLine =
        Matrix34_GetTranslation(pTarget->transform) - Matrix34_GetTranslation(pSource->transform);
    // The place is m_flTargetLimit short of the target, but at least m_flSourceDistance from the
    // source. With a limit of 0.5 and a distance of 0.3, a line of 2 gives 1.5, and a line of 0.6
    // gives 0.3 rather than 0.1.
    const float flAlong =
        std::max(node.m_flSourceDistance, Vector_Length(vLine) - node.m_flTargetLimit);
    m_state.place = {Matrix34_FromTranslation(Vector_Normalize(vLine) * flAlong) *
                         pSource->transform,
                     pSource->flCurvaturePitch};
}

void CSceneGraphRenderer::Visit(sg::CPinToViewTransform& node) {
    m_state.place.transform = GetOrCreateState<CSGPinToViewTransformState>(node).Update(
        node, m_state.place.transform, m_pFrame->GetHead(), m_flFrameSeconds);
}

void CSceneGraphRenderer::Visit(sg::CElasticHeadTransform& node) {
    m_state.place.transform = GetOrCreateState<CSGElasticHeadTransformState>(node).Update(
        node, m_state.place.transform, *m_pFrame, m_flFrameSeconds);
}

void CSceneGraphRenderer::Visit(sg::CGrabTransform& node) {
    auto& grab = GetOrCreateState<CSGGrabTransformState>(node);
    m_state.place.transform =
        grab.Update(node, m_state.place.transform, *m_pFrame, m_grabPlacements);
    // What is sent is the placement after the grab's update, so the receiver sees the node where
    // it was carried to.
    if (const auto unChannel = GetRemoteTransformChannel(node.m_flRemoteTransformTx))
        m_pLists->sentRemoteTransforms[*unChannel] = m_state.place.transform;
    // Or-ing keeps the flag of a moving grab further up; the visit of CVideoCaptureQuad reads it.
    m_state.bGrabMoving |= grab.IsMoving();
}

void CSceneGraphRenderer::Visit(sg::CRemoteTransform& node) {
    const auto unChannel = GetRemoteTransformChannel(node.m_flRemoteTransformRx);
    if (!unChannel || !m_pFrame->remoteTransforms[*unChannel])
        return StopChildren();
    m_state.place.transform = *m_pFrame->remoteTransforms[*unChannel];
}

void CSceneGraphRenderer::Visit(sg::CConstraint& node) {
    const int32_t nMode = node.m_nProjectionConstraint;
    if (nMode == k_nProjectNone)
        return;
    HmdMatrix34_t& transform = m_state.place.transform;
    HmdVector3_t vPosition = Matrix34_GetTranslation(transform);
    if (nMode == k_nProjectOntoGround) {
        vPosition.v[1] = 0;
    } else if (nMode == k_nProjectOntoChosenFloor) {
        const PlayAreaEditorParams* pEditor = m_pFrame->pPlayAreaEditor;
        // The comparison relies on the order of EFloorState: the floor height is used only in
        // states after AwaitingEstimateIfImplausible.
        if (!pEditor || !pEditor->pEditState ||
            pEditor->pEditState->eFloorState <= EFloorState::AwaitingEstimateIfImplausible)
            return StopChildren();
        const HmdMatrix34_t playAreaFromStanding =
            m_pFrame->xfPlayAreaFromStanding.value_or(k_identityMatrix34);
        // The floor height is a y in the play area's space, so the position goes there, gets its
        // new height and comes back through the inverse.
        HmdVector3_t vOnFloor = Matrix34_TransformPoint(playAreaFromStanding, vPosition);
        vOnFloor.v[1] = pEditor->pEditState->flFloorHeight;
        vPosition =
            Matrix34_TransformPoint(Matrix34_InvertWithScale(playAreaFromStanding), vOnFloor);
    } else {
        // An unknown mode stops the children instead of leaving them unprojected.
        return StopChildren();
    }
    // Forward is -z. Flattening it keeps the heading and drops pitch and roll, so what is below
    // stands upright.
    HmdVector3_t vHeading = -Matrix34_GetColumn(transform, 2);
    vHeading.v[1] = 0;
    transform = Matrix34_FromTranslation(vPosition) * LookRotation(vHeading, k_vWorldUp);
}
