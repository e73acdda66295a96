#pragma once

#include "tandril/tracking.h"

#include <cstdint>
#include <vector>

namespace vr {

/// How the bounds fade in during one frame.
struct CollisionBoundsFadeParams_t {
    float flFadeDistance; ///< Metres; 0 switches the distance rule off.
    bool bTestOutside;    ///< Find out whether the headset has left the perimeter.
    bool bPredictHeadset;
    bool bZeroCameraAlpha;  ///< While inside.
    bool bFadeWhileOutside; ///< Fade the camera out while playing outside is allowed.
    bool bSuppress;         ///< Hide every wall.
};

/// The tracking origins, the fading of the bounds and the commits of room setup.
class IVRChaperoneInternal {
public:
    /// From raw tracking space to that origin; the identity where it is unknown.
    virtual bool GetZeroPoseForOrigin(ETrackingUniverseOrigin eOrigin,
                                      HmdMatrix34_t* pTransform) = 0;
    virtual void UpdateZeroPose(ETrackingUniverseOrigin eOrigin,
                                const HmdMatrix34_t& transform) = 0;
    virtual bool HasZeroPose(ETrackingUniverseOrigin eOrigin) = 0;
    virtual bool GetSeatedFromStanding(HmdMatrix34_t* pTransform) = 0;
    virtual bool GetRawZeroPoseToSeatedAbsoluteTrackingPose(HmdMatrix34_t* pTransform) = 0;
    virtual bool GetRawZeroPoseToStandingAbsoluteTrackingPose(HmdMatrix34_t* pTransform) = 0;
    virtual bool GetRawZeroPoseToSetupStandingAbsoluteTrackingPose(HmdMatrix34_t* pTransform) = 0;

    /// The space that the scene uses, which picks the rule by which the headset brings up the
    /// bounds.
    virtual void SetBoundsMode(ETrackingUniverseOrigin eOrigin) = 0;
    virtual ETrackingUniverseOrigin GetBoundsMode() = 0;
    virtual void UpdateCollisionBoundsFade(const CollisionBoundsFadeParams_t& params) = 0;
    virtual bool IsOutsidePlayArea() = 0;

    virtual bool ClearRoomSetup() = 0;
    virtual void CommitFloorHeight(float flHeight) = 0;
    /// Each commit is true only once the server has taken the new play area.
    virtual bool CommitPlayspaceCircleBoundary(float flRadius, const HmdMatrix34_t& centerPose) = 0;
    /// The points are on the floor (x, z).
    virtual bool CommitPlayspacePerimeter(const std::vector<HmdVector2_t>& points,
                                          const HmdMatrix34_t& basePose) = 0;
    /// Both the seated and the standing one.
    virtual void ResetZeroPose() = 0;
    virtual void NotifyRoomSetupStep(int32_t nStep, bool bFlag) = 0;
    /// Sets up one of the preset sizes around the headset.
    virtual void QuickCalibratePlayspace(int32_t nSizeIndex) = 0;

    virtual bool IsDefaultPerimeter() = 0;
    virtual bool IsRoomSetupDone() = 0;
    virtual bool IsUsingDriverProvidedChaperone() = 0;
    virtual uint64_t GetBoundsHash() = 0;

protected:
    ~IVRChaperoneInternal() = default;
};

inline constexpr char IVRChaperoneInternal_Version[] = "IVRChaperoneInternal_XXX";

} // namespace vr
