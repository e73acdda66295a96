#pragma once

/// Every class of node that a JSON document can name, with its "type".
#define SG_JSON_NODE_TYPES(X)                                                                      \
    X(CRoot, "root")                                                                               \
    X(CContext, "context")                                                                         \
    X(CTint, "tint")                                                                               \
    X(CTintAnim, "tint-anim")                                                                      \
    X(COpacity, "opacity")                                                                         \
    X(CTrackingStateVisibility, "trackingstatevisibility")                                         \
    X(CMountable, "mountable")                                                                     \
    X(CMountedSceneGraph, "mountedscenegraph")                                                     \
    X(CTransform, "transform")                                                                     \
    X(CDashboardTransform, "dashboardtransform")                                                   \
    X(CGrabTransform, "grab-transform")                                                            \
    X(CElasticHeadTransform, "elasticheadtransform")                                               \
    X(CHeadFacingTransform, "head-facing-transform")                                               \
    X(CCalloutTransform, "callout-transform")                                                      \
    X(CPinToViewTransform, "pin-to-view-transform")                                                \
    X(CLineConstrainedTransform, "line-constrained-transform")                                     \
    X(CRenderModel, "rendermodel")                                                                 \
    X(CLine, "line")                                                                               \
    X(CPanel, "panel")                                                                             \
    X(CPanelAnchor, "panel-anchor")                                                                \
    X(CReparentToPanel, "reparent-to-panel")

#define SG_NODE_TYPES(X) SG_JSON_NODE_TYPES(X) X(COverrideTransform, ) X(CEmpty, )

namespace sg {

#define SG_DECLARE_NODE(Class, type) class Class;
SG_NODE_TYPES(SG_DECLARE_NODE)
#undef SG_DECLARE_NODE

/// A visit concerns one node: the visitor walks the children itself.
class ISGVisitor {
public:
#define SG_DECLARE_VISIT(Class, type) virtual void Visit(Class& node) = 0;
    SG_NODE_TYPES(SG_DECLARE_VISIT)
#undef SG_DECLARE_VISIT

protected:
    ~ISGVisitor() = default;
};

} // namespace sg
