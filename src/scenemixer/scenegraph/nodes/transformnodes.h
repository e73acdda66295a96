/// The nodes that place their subtree. Lengths are in metres, angles in radians.
#pragma once

#include "scenemixer/scenegraph/nodes/node.h"
#include "scenemixer/scenegraph/nodes/values.h"
#include "tandril/tracking.h"
#include "vrcommon/math/matrix34.h"
#include "vrcommon/math/quaternion.h"
#include "vrcommon/math/scalar.h"

#include <optional>

namespace sg {

/// Translation x rotation x scale, within the inherited space or that of another parent.
class CTransform final : public CNode<CTransform> {
public:
    vr::HmdVector3_t m_vScale{{1, 1, 1}};
    bool m_bInvertParentPanelPitch = false;
    bool m_bIgnoreParentScale = false;
    std::string m_sParentId; ///< The first of the four kinds of parent that is set counts.
    SGPathRef_t m_parentPath;
    vr::TrackedDeviceIndex_t m_unParentTrackedDevice = vr::k_unTrackedDeviceIndexInvalid;
    std::optional<vr::ETrackingUniverseOrigin> m_eParentOrigin;

    SGPathRef_t m_transformPath; ///< Its transform lies between the parent and this node.
    vr::HmdMatrix34_t m_matrix = k_identityMatrix34; ///< So does this one, which only code sets.
    SGAnimatedVec3_t m_translation;
    vr::HmdQuaternion_t m_qRotation = k_identityQuaternion;
    float m_flCurvaturePitch = 0;
    float m_flFrameResizeScaleFactor = 0; ///< How much of the resize of its frame it takes.

private:
    void ReadProperties(const CProperties& properties) override;
};

/// Replaces parts of the inherited transform. Only built in code.
class COverrideTransform final : public CNode<COverrideTransform> {
public:
    std::optional<vr::HmdVector3_t> m_vTranslation;
    std::optional<vr::HmdVector3_t> m_vScale;
};

/// Where the head was when the dashboard was last placed.
class CDashboardTransform final : public CNode<CDashboardTransform> {
public:
    bool m_bContinuousRelatch = false;
    bool m_bFreeDashboardTransform = false; ///< Whether it follows the pitch of the head too.

private:
    void ReadProperties(const CProperties& properties) override;
};

/// Follows the device of its parent path while it has one, and stays where it was let go.
class CGrabTransform final : public CNode<CGrabTransform> {
public:
    bool m_bShouldHeadAlign = true;
    bool m_bResetOnRecenter = false;
    float m_flStopDistance = 0.001f;
    float m_flStartAngle = DegreesToRadians(1.0f);
    float m_flStartQuatDifference = DegreesToRadians(2.0f);
    float m_flStopQuatDifference = DegreesToRadians(0.1f);
    float m_flScaleMargin = 0.001f;
    float m_flLerpSpeed = 0.15f;     ///< The part of the way that it goes in one frame.
    float m_flOneToOneRadius = 0.1f; ///< Beyond this reach, pushing and pulling accelerate.
    float m_flMinDistance = 0.2f;
    float m_flMaxDistance = 10;
    float m_flMaxXSquaredContribution = 3;
    float m_flAccelerationFactorXCoefficient = 2;
    float m_flAccelerationFactorXSquaredCoefficient = 2.5f;
    float m_flAccelerationFactorScaleTerm = 0;
    std::optional<double> m_flRemoteTransformTx; ///< The channel on which it sends its place.
    SGPathRef_t m_parentPath;
    vr::HmdMatrix34_t m_initialTransform = k_identityMatrix34;

private:
    void ReadProperties(const CProperties& properties) override;
};

/// Follows the inherited transform lazily, and never rolls.
class CElasticHeadTransform final : public CNode<CElasticHeadTransform> {
public:
    float m_flRotationStartAngleThreshold = DegreesToRadians(35.0f);
    float m_flRotationStopAngleThreshold = DegreesToRadians(2.0f);
    float m_flRotationEaseInTime = 0.2f;
    float m_flRotationEaseInPower = 0.5f;
    float m_flRotationEaseOutAngleThreshold = DegreesToRadians(70.0f);
    float m_flRotationEaseOutPower = 1.7f;
    float m_flRotationMinAngularVelocity = DegreesToRadians(135.0f);
    float m_flRotationMaxAngularVelocity = DegreesToRadians(360.0f);
    float m_flTranslationStartDistanceThreshold = 0.8f;
    float m_flTranslationStopDistanceThreshold = 0.2f;
    float m_flTranslationEaseInTime = 0.4f;
    float m_flTranslationEaseInPower = 0.02f;
    float m_flTranslationEaseOutDistanceThreshold = 0.5f;
    float m_flTranslationEaseOutPower = 1;
    float m_flTranslationVelocity = 1;
    bool m_bEnabled = true;
    bool m_bLockToHorizon = false;
    bool m_bRotationTranslationChangeTogether = false;
    int32_t m_nTranslationParent = k_nTranslateRigidly; ///< With any other value it stays in place.

    static constexpr int32_t k_nTranslateRigidly = 0;
    static constexpr int32_t k_nTranslateElastically = 1;

private:
    void ReadProperties(const CProperties& properties) override;
};

/// Turns +z towards the head.
class CHeadFacingTransform final : public CNode<CHeadFacingTransform> {
public:
    bool m_bWorldUp = true; ///< Or else the head's.

private:
    void ReadProperties(const CProperties& properties) override;
};

/// An offset that turns with the head's heading.
class CCalloutTransform final : public CNode<CCalloutTransform> {
public:
    vr::HmdVector3_t m_vOffset{};

private:
    void ReadProperties(const CProperties& properties) override;
};

/// Stays at the edge of the view while its place is out of sight.
class CPinToViewTransform final : public CNode<CPinToViewTransform> {
public:
    float m_flOffscreenZDepth = 1;
    float m_flOffAxisLimit = 40;       ///< Degrees.
    float m_flTransitionLimit = 0.01f; ///< Metres per second.

private:
    void ReadProperties(const CProperties& properties) override;
};

/// On the line from one node to another, oriented as the first.
class CLineConstrainedTransform final : public CNode<CLineConstrainedTransform> {
public:
    std::string m_sSourceId;
    std::string m_sTargetId;
    float m_flSourceDistance = 0.2f; ///< At least this far from the source,
    float m_flTargetLimit = 0.3f;    ///< and at most this far from the target.

private:
    void ReadProperties(const CProperties& properties) override;
};

/// Takes its place from a remote transform channel, while one is received.
class CRemoteTransform final : public CNode<CRemoteTransform> {
public:
    std::optional<double> m_flRemoteTransformRx; ///< The channel.

private:
    void ReadProperties(const CProperties& properties) override;
};

/// A handle with which the laser resizes the node of its target id.
class CResizeHandle final : public CNode<CResizeHandle> {
public:
    std::string m_sTargetId;
    bool m_bIsActive = false;

private:
    void ReadProperties(const CProperties& properties) override;
};

/// Keeps only the heading of the inherited rotation, and may move the subtree in height.
class CConstraint final : public CNode<CConstraint> {
public:
    int32_t m_nProjectionConstraint = 0; ///< 0 for none.

private:
    void ReadProperties(const CProperties& properties) override;
};

} // namespace sg
