/// The nodes that draw the floor and the play area, and those with which the user edits the play
/// area. Points on the floor are x and z in metres; colours named Hsv are hue, saturation, value.
#pragma once

#include "scenemixer/passes/renderlists.h"
#include "scenemixer/scenegraph/nodes/node.h"
#include "scenemixer/scenegraph/nodes/values.h"

#include <optional>

/// How the edited play area's outline is drawn.
struct PlayAreaOutlineParams_t {
    vr::HmdVector2_t vGenericGeo{{0.01f, 0.01f}}; ///< Width and height of the drawn strokes.
    vr::HmdVector2_t vCircleGenericGeo{{0.01f, 0.01f}};
    vr::HmdVector3_t vOutlineColorHsv{};
    float flHueAmplitude = 0;
    float flHueSpeed = 0; ///< Turns per second.
    float flCircleHueSpeed = 0;
    vr::HmdVector2_t vOutlineShadowAlpha{{1, 1}};
    bool bHasStrokeShadowRadiusDelta = false;
    float flStrokeShadowRadiusDelta = 0;
    bool bHasCircleShadowRadiusDelta = false;
    float flCircleShadowRadiusDelta = 0;
    float flCenterDotRadius = 0;
    vr::HmdVector3_t vCenterColorHsv{};
};

/// A grid of dots on the floor, fading in from the inner radius and out towards the outer one.
struct PlayAreaDotsParams_t {
    float flTileSize = 0.1f;
    float flCenterRandomization = 0;
    float flDotHalfSize = 0.0015f;
    float flMinRadius = 0;
    float flMaxRadius = 0;
    float flMinRadiusFade = 0;
    float flMaxRadiusFade = 0;
    vr::HmdVector3_t vColorHsv{};
    bool bClipToPlayspace = false;
    bool bFollowHead = true; ///< The dots are centred on the head, not on the play area.
};

/// The handle with which the user sets the floor's height.
struct PlayAreaFloorAdjustParams_t {
    bool bActive = false; ///< Hovered or dragged.
    bool bDragging = false;
    vr::HmdVector2_t vHoverPoint{};
    float flHoverHeight = 0;

    float flInactiveAlphaScale = 0.5f;
    float flAxisRadius = 0;
    vr::HmdVector3_t vAxisColorHsv{};
    float flDotRadius = 0;
    float flDotInnerAlpha = 1;
    float flDotOuterAlpha = 1;
    vr::HmdVector3_t vDotColorHsv{};
    float flRingsRadius = 0;
    float flRingsHalfWidth = 0;
    float flRingsHueSpeed = 0;
    float flRingsHueAmplitude = 0;
    vr::HmdVector3_t vRingsColorHsv{};
};

namespace sg {

class CTileFloor final : public CNode<CTileFloor> {
public:
    TileFloorParams_t m_params; ///< The pedestal and the height are taken from those below.
    SGAnimatedFloat_t m_pedestalHeight;
    SGAnimatedFloat_t m_pedestalRadius;
    SGAnimatedFloat_t m_height;
    std::optional<vr::HmdColor_t> m_color; ///< Linear.
    bool m_bAntialiased = false;

private:
    void ReadProperties(const CProperties& properties) override;
};

class CPlayspaceOutline final : public CNode<CPlayspaceOutline> {
public:
    PlayAreaOutlineParams_t m_params;

private:
    void ReadProperties(const CProperties& properties) override;
};

class CPlayspaceDots final : public CNode<CPlayspaceDots> {
public:
    PlayAreaDotsParams_t m_params;

private:
    void ReadProperties(const CProperties& properties) override;
};

/// The points at which the cameras found the floor.
class CPlayspaceFloorDetectionGeo final : public CNode<CPlayspaceFloorDetectionGeo> {
public:
    vr::HmdVector2_t m_vDrawRange{{0, 1000}}; ///< Nearest and farthest from the head.

private:
    void ReadProperties(const CProperties& properties) override;
};

/// Lets the user draw the outline of the play area on the floor, with the panel of the target id.
class CPlayspaceDrawInteraction final : public CNode<CPlayspaceDrawInteraction> {
public:
    std::string m_sTargetId;
    vr::HmdVector2_t m_vInteractionRange{}; ///< Of the distance from the head, or the centre.
    bool m_bInteractionRangeHeadRelative = true;

private:
    void ReadProperties(const CProperties& properties) override;
};

/// Puts the play area's centre and forward direction where the head is, when it is visited.
class CPlayspaceCenter final : public CNode<CPlayspaceCenter> {
public:
    bool m_bSetCenter = true;
    bool m_bSetForward = true;
    bool m_bOneShot = false; ///< Only while they are not set yet.

private:
    void ReadProperties(const CProperties& properties) override;
};

/// Lets the user drag the edge of a round play area.
class CPlayspaceCirclePerimeterInteraction final
    : public CNode<CPlayspaceCirclePerimeterInteraction> {
public:
    std::string m_sTargetId;
    vr::HmdVector2_t m_vRadiusRange{}; ///< Smallest and largest radius.

private:
    void ReadProperties(const CProperties& properties) override;
};

/// Lets the user drag the floor up and down, and lowers it to the controllers lying on it.
class CPlayspaceFloorHeightAdjust final : public CNode<CPlayspaceFloorHeightAdjust> {
public:
    std::string m_sTargetId;
    vr::HmdVector2_t m_vInteractionRange{}; ///< Of the distance from the head.
    PlayAreaFloorAdjustParams_t m_params;

private:
    void ReadProperties(const CProperties& properties) override;
};

} // namespace sg
