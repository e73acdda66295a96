/// The nodes that group others, join trees, or change how a subtree looks.
#pragma once

#include "scenemixer/scenegraph/nodes/node.h"
#include "scenemixer/scenegraph/nodes/values.h"

#include <optional>

namespace sg {

class CEmpty final : public CNode<CEmpty> {
public:
    bool IgnoresTrackingStateVisibility() const override { return true; }
};

class CRoot final : public CNode<CRoot> {
public:
    void Read(const Json::Value& json) override;

    /// Whether the dashboard is placed anew when this tree arrives.
    bool m_bRelatchDashboardTransform = false;
    bool m_bAllowDismissOnClick = true;
};

/// Says whether the panels below belong to the surroundings rather than to the dashboard.
class CContext final : public CNode<CContext> {
public:
    bool m_bConstruct = false;

private:
    void ReadProperties(const CProperties& properties) override;
};

class CTint final : public CNode<CTint> {
public:
    vr::HmdColor_t m_color{1, 1, 1, 1}; ///< Linear; the alpha is not used.

private:
    void ReadProperties(const CProperties& properties) override;
};

/// A tint that goes round a list of colours.
class CTintAnim final : public CNode<CTintAnim> {
public:
    vr::HmdColor_t GetColorAt(double flSeconds) const;

    std::vector<vr::HmdColor_t> m_colors;
    float m_flAnimationSeconds = 1; ///< For one round.

private:
    void ReadProperties(const CProperties& properties) override;
};

class COpacity final : public CNode<COpacity> {
public:
    SGAnimatedFloat_t m_opacity{1, 1};

private:
    void ReadProperties(const CProperties& properties) override;
};

/// Options of the surroundings while this tree is shown: how bright the scene, the floor, their
/// reflections, the sky dome and the room view are, and switches that each may leave alone.
class CConstructGlobals final : public CNode<CConstructGlobals> {
public:
    static constexpr SGAnimatedFloat_t k_zero{};

    SGAnimatedFloat_t m_sceneColorMult = k_zero;
    SGAnimatedFloat_t m_floorColorMult = k_zero;
    SGAnimatedFloat_t m_sceneReflectionMult = k_zero;
    SGAnimatedFloat_t m_skydomeMult = k_zero;
    SGAnimatedVec3_t m_roomViewMult;
    std::optional<bool> m_bInhibitBoundsRendering;
    std::optional<bool> m_bPauseNotifications;
    std::optional<bool> m_bRoomViewEnableOverride;
    std::optional<bool> m_bSystemLayerMsaaEnableOverride;
    std::optional<double> m_flConstructAlphaOverride;
    int32_t m_nAllowedActionSets = 0;

private:
    void ReadProperties(const CProperties& properties) override;
};

/// Whether something shows without tracking, with rotation alone, and with full tracking.
using TrackingVisibility_t = std::array<bool, 3>;
inline constexpr TrackingVisibility_t k_visibleWithFullTracking{false, false, true};

class CTrackingStateVisibility final : public CNode<CTrackingStateVisibility> {
public:
    bool IgnoresTrackingStateVisibility() const override { return true; }

    TrackingVisibility_t m_visibility = k_visibleWithFullTracking;

private:
    void ReadProperties(const CProperties& properties) override;
};

/// Its children are drawn not here, but at the first CMountedSceneGraph that names its id.
class CMountable final : public CNode<CMountable> {};

/// Its own children are drawn only if another has taken the mountable.
class CMountedSceneGraph final : public CNode<CMountedSceneGraph> {
public:
    std::string m_sMountableId;

private:
    void ReadProperties(const CProperties& properties) override;
};

} // namespace sg
