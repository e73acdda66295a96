/*
 * Keeps one list of node classes and expands it twice: into forward declarations, and into the
 * Visit overloads of the interface through which a node is handled according to its class. Each
 * use defines a macro of two arguments, hands it to SG_NODE_TYPES and undefines it again, so other
 * code can expand the same list with a macro of its own. The order of the entries is therefore the
 * order in which the overloads are declared, and a class added to the list also needs a definition
 * in namespace sg.
 */
#pragma once

/// Every class of node, in the order of the visitor's operations, with the "type" that names it in
/// a JSON document. The two without a type are only built in code.
#define SG_NODE_TYPES(X)                                                                           \
    X(CAudioSource, "audiosource")                                                                 \
    X(CRoot, "root")                                                                               \
    X(CTintAnim, "tint-anim")                                                                      \
    X(CTint, "tint")                                                                               \
    X(COpacity, "opacity")                                                                         \
    X(CMountedSceneGraph, "mountedscenegraph")                                                     \
    X(CMountable, "mountable")                                                                     \
    X(CReparentToPanel, "reparent-to-panel")                                                       \
    X(CPanelAnchor, "panel-anchor")                                                                \
    X(CPinToViewTransform, "pin-to-view-transform")                                                \
    X(CCalloutTransform, "callout-transform")                                                      \
    X(CHeadFacingTransform, "head-facing-transform")                                               \
    X(CLineConstrainedTransform, "line-constrained-transform")                                     \
    X(CLine, "line")                                                                               \
    X(CContext, "context")                                                                         \
    X(CPanel, "panel")                                                                             \
    X(CVideoCaptureQuad, "videocapturequad")                                                       \
    X(CLTCQuad, "ltcquad")                                                                         \
    X(CConstructGlobals, "constructglobals")                                                       \
    X(CPlayspaceFloorHeightAdjust, "playspace-floorheight-adjust")                                 \
    X(CPlayspaceCirclePerimeterInteraction, "playspace-circle-perimeter-interaction")              \
    X(CPlayspaceCenter, "playspace-center")                                                        \
    X(CPlayspaceDrawInteraction, "playspace-draw-interaction")                                     \
    X(CPlayspaceFloorDetectionGeo, "playspace-floordetection-geo")                                 \
    X(CPlayspaceDots, "playspace-dots")                                                            \
    X(CPlayspaceOutline, "playspace-outline")                                                      \
    X(CTileFloor, "tilefloor")                                                                     \
    X(CRenderModel, "rendermodel")                                                                 \
    X(CTexture, "texture")                                                                         \
    X(CElasticHeadTransform, "elasticheadtransform")                                               \
    X(CTrackingStateVisibility, "trackingstatevisibility")                                         \
    X(CAssociatedFrameNode, "associated-frame-node")                                               \
    X(CFrameNode, "frame-node")                                                                    \
    X(CResizeHandle, "resize-handle")                                                              \
    X(CRemoteTransform, "remote-transform")                                                        \
    X(CGrabTransform, "grab-transform")                                                            \
    X(CDashboardTransform, "dashboardtransform")                                                   \
    X(COverrideTransform, "")                                                                      \
    X(CConstraint, "constraint")                                                                   \
    X(CTransform, "transform")                                                                     \
    X(CEmpty, "")

namespace sg {

// The semicolon belongs to the macro because the list puts nothing between its entries: X(CLine,
// "line") becomes "class CLine;" and the text is dropped.
#define SG_DECLARE_NODE(Class, type) class Class;
// Names alone are enough here, since the visitor takes its nodes by reference, so the headers that
// define the classes need not be included. The expansion has to stand inside sg, or it would
// declare other classes than those defined there.
SG_NODE_TYPES(SG_DECLARE_NODE)
#undef SG_DECLARE_NODE

/// A visit concerns one node: the visitor walks the children itself.
class ISGVisitor {
public:
// The overload is picked at compile time from the static type of the argument: a CPanel& finds
// Visit(CPanel&), and there is none for a common base. As each is pure, a visitor that lacks one
// override stays abstract, and the compiler points it out where the visitor is created.
#define SG_DECLARE_VISIT(Class, type) virtual void Visit(Class& node) = 0;
    // A visitor that overrides some of these hides the others from calls made through its own
    // type; calls through ISGVisitor& see them all.
    SG_NODE_TYPES(SG_DECLARE_VISIT)
#undef SG_DECLARE_VISIT

protected:
    // Protected and not virtual, so deleting a visitor through an ISGVisitor pointer does not
    // compile; it has to be destroyed as its own type.
    ~ISGVisitor() = default;
};

} // namespace sg
