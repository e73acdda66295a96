/*
 * Reads the nodes that place their subtree, from plain transforms to grabbed, lazy and head-facing
 * ones. The readers store parameters and do not compute where anything ends up; the exception is
 * CGrabTransform, which builds its initial matrix at once. Paths go through ReadPathRef or
 * ResolvePathRef, so that a node holds a resolved handle beside the text. Ids of other nodes stay
 * plain text and are not looked up here.
 */
#include "scenemixer/scenegraph/nodes/transformnodes.h"

#include "scenemixer/scenegraph/nodes/properties.h"

namespace sg {

namespace {

// If nothing is read, sPath stays empty and ResolvePathRef returns an empty reference without
// touching the path interface.
SGPathRef_t ReadPathRef(const CProperties& properties, std::string_view svKey) {
    std::string sPath;
    properties.Typed(svKey, sPath);
    return ResolvePathRef(std::move(sPath));
}

// The match is exact, including case: "Standing" is known, "standing" gives nullopt.
std::optional<vr::ETrackingUniverseOrigin> ParseOrigin(std::string_view svName) {
    if (svName == "Seated")
        return vr::TrackingUniverseSeated;
    if (svName == "Standing")
        return vr::TrackingUniverseStanding;
    if (svName == "Raw")
        return vr::TrackingUniverseRaw;
    return std::nullopt;
}

} // namespace

// Several kinds of parent can be set by the same properties; none of these reads clears another.
void CTransform::ReadProperties(const CProperties& properties) {
    properties.Present("scale", m_vScale);
    properties.Present("invert-parent-panel-pitch", m_bInvertParentPanelPitch);
    properties.Typed("ignore-parent-scale", m_bIgnoreParentScale);
    properties.Typed("parent-id", m_sParentId);
    ReadAnimatedVec3(properties["translation"], m_translation);
    m_qRotation = ReadQuaternion(properties["rotation"]);
    // The property is in degrees and has the opposite sign: 90 is stored as about -1.57.
    m_flCurvaturePitch = -DegreesToRadians(JsonAsFloat(properties["curvature-pitch"]));
    m_transformPath = ReadPathRef(properties, "transform-path");
    m_parentPath = ReadPathRef(properties, "parent-path");
    // An unknown name resets the member to nullopt, so the node then has no origin as its parent.
    if (std::string sOrigin; properties.Typed("parent-origin", sOrigin))
        m_eParentOrigin = ParseOrigin(sOrigin);
    properties.Defaulted("frame-resize-scale-factor", m_flFrameResizeScaleFactor);
}

void CDashboardTransform::ReadProperties(const CProperties& properties) {
    properties.Defaulted("continuous_relatch", m_bContinuousRelatch);
    properties.Defaulted("free_dashboard_transform", m_bFreeDashboardTransform);
}

void CGrabTransform::ReadProperties(const CProperties& properties) {
    properties.Present("should-head-align", m_bShouldHeadAlign);
    properties.Defaulted("reset-on-recenter", m_bResetOnRecenter);
    properties.Present("stop-distance", m_flStopDistance);
    // These three members hold radians, as their defaults show, and are read through Angle where
    // the neighbouring lengths and factors use Present.
    properties.Angle("start-angle", m_flStartAngle);
    properties.Angle("start-quat-difference", m_flStartQuatDifference);
    properties.Angle("stop-quat-difference", m_flStopQuatDifference);
    properties.Present("scale-margin", m_flScaleMargin);
    properties.Present("lerp-speed", m_flLerpSpeed);
    properties.Present("one-to-one-radius", m_flOneToOneRadius);
    properties.Present("min-distance", m_flMinDistance);
    properties.Present("max-distance", m_flMaxDistance);
    properties.Present("max-x-squared-contribution", m_flMaxXSquaredContribution);
    properties.Present("acceleration-factor-x-coefficient", m_flAccelerationFactorXCoefficient);
    properties.Present("acceleration-factor-x-squared-coefficient",
                       m_flAccelerationFactorXSquaredCoefficient);
    properties.Present("acceleration-factor-scale-term", m_flAccelerationFactorScaleTerm);
    properties.OptionalDouble("remote-transform-tx", m_flRemoteTransformTx);
    // Read into a local text first, because m_parentPath also carries the handle and type tag that
    // ResolvePathRef looks up.
    std::string sParentPath;
    properties.Defaulted("parent-path", sParentPath);
    m_parentPath = ResolvePathRef(std::move(sParentPath));

    vr::HmdVector3_t vTranslation{};
    // A scale of 1 and not 0, so that a node without this property keeps its size in the product
    // below.
    vr::HmdVector3_t vScale{{1, 1, 1}};
    properties.Present("translation", vTranslation);
    properties.Present("scale", vScale);
    // Scale acts first, then rotation, then translation. With scale 2, no rotation and translation
    // (0, 1, 0), the point (1, 0, 0) goes to (2, 1, 0); with the scale on the left the translation
    // would double as well.
    m_initialTransform =
        Quaternion_ToMatrix34(ReadQuaternion(properties["rotation"]), vTranslation) *
        Matrix34_FromScale(vScale);
}

void CElasticHeadTransform::ReadProperties(const CProperties& properties) {
    // The angles take the same call as the distances and times, with no conversion step here, and
    // the members hold radians.
    properties.Typed("rotation-start-angle-threshold", m_flRotationStartAngleThreshold);
    properties.Typed("rotation-stop-angle-threshold", m_flRotationStopAngleThreshold);
    properties.Typed("rotation-ease-in-time", m_flRotationEaseInTime);
    properties.Typed("rotation-ease-in-power", m_flRotationEaseInPower);
    properties.Typed("rotation-ease-out-angle-threshold", m_flRotationEaseOutAngleThreshold);
    properties.Typed("rotation-ease-out-power", m_flRotationEaseOutPower);
    properties.Typed("rotation-min-angular-velocity", m_flRotationMinAngularVelocity);
    properties.Typed("rotation-max-angular-velocity", m_flRotationMaxAngularVelocity);
    properties.Typed("translation-start-distance-threshold", m_flTranslationStartDistanceThreshold);
    properties.Typed("translation-stop-distance-threshold", m_flTranslationStopDistanceThreshold);
    properties.Typed("translation-ease-in-time", m_flTranslationEaseInTime);
    properties.Typed("translation-ease-in-power", m_flTranslationEaseInPower);
    properties.Typed("translation-ease-out-distance-threshold",
                     m_flTranslationEaseOutDistanceThreshold);
    properties.Typed("translation-ease-out-power", m_flTranslationEaseOutPower);
    properties.Typed("translation-velocity", m_flTranslationVelocity);
    properties.Typed("enabled", m_bEnabled);
    properties.Typed("lock-to-horizon", m_bLockToHorizon);
    properties.Typed("rotation-translation-change-together", m_bRotationTranslationChangeTogether);
    // Stored without a check against the two named constants, so code that uses it must expect
    // other numbers.
    properties.Typed("translation-parent", m_nTranslationParent);
}

void CHeadFacingTransform::ReadProperties(const CProperties& properties) {
    // Starting from "world" keeps the world's up as the default. Any other text, even "World",
    // selects the head's.
    std::string sUp = "world";
    properties.Defaulted("up", sUp);
    m_bWorldUp = sUp == "world";
}

void CCalloutTransform::ReadProperties(const CProperties& properties) {
    properties.Defaulted("offset", m_vOffset);
}

void CPinToViewTransform::ReadProperties(const CProperties& properties) {
    properties.Defaulted("offscreen-z-depth", m_flOffscreenZDepth);
    // Kept in degrees, unlike the angles of the grab and elastic nodes, so mixing them needs a
    // conversion.
    properties.Defaulted("off-axis-limit", m_flOffAxisLimit);
    properties.Defaulted("transition-limit", m_flTransitionLimit);
}

void CLineConstrainedTransform::ReadProperties(const CProperties& properties) {
    // Both ids are only stored, so this node can be read before the nodes that it names.
    properties.Defaulted("source-id", m_sSourceId);
    properties.Defaulted("target-id", m_sTargetId);
    properties.Defaulted("source-distance", m_flSourceDistance);
    properties.Defaulted("target-limit", m_flTargetLimit);
}

void CRemoteTransform::ReadProperties(const CProperties& properties) {
    // The receiving side of the channel that CGrabTransform sends on. Being optional, it keeps "no
    // channel" apart from channel 0.
    properties.OptionalDouble("remote-transform-rx", m_flRemoteTransformRx);
}

void CResizeHandle::ReadProperties(const CProperties& properties) {
    properties.Typed("target-id", m_sTargetId);
    properties.Typed("is-active", m_bIsActive);
}

void CConstraint::ReadProperties(const CProperties& properties) {
    // Not checked for range here.
    properties.Defaulted("projection-constraint", m_nProjectionConstraint);
}

} // namespace sg
