#pragma once

#include "tandril/geometry.h"

#include <cstdint>

class CEyeCanvas;

/// What the system layer wants of the camera's room view in one frame: the "camera" settings and
/// the room view's switch, as the system layer's block holds them.
struct RoomViewParams_t {
    bool bOn = false;                 ///< The room view may be drawn at all.
    bool bRequested = false;          ///< Shown on demand, fully, whatever the fade.
    bool bAllowedAtFade = false;      ///< Unless requested, drawn at the caller's fade alpha.
    bool bDepthPassthrough = false;   ///< Onto the driver's depth meshes, where it sends them.
    int32_t nStyle = 0;               ///< 1 to 4; 0 for the default.
    vr::HmdColor_t color{1, 1, 1, 1}; ///< Linear colour, and alpha.
    float flStrength = 0;             ///< 0 to 1.
    vr::HmdColor_t tint{1, 1, 1, 1};  ///< Linear.
    float flFadeAlpha = 1;            ///< Of the play area's bounds.
};

/// Draws the camera's picture of the room around the user into an eye's system layer.
/// For the render thread.
class IRoomViewRenderer {
public:
    /// Returns whether it drew.
    virtual bool Render(CEyeCanvas& canvas, const RoomViewParams_t& params) = 0;
    /// Reads the play area's walls again, after the play area or its universe changed.
    virtual void RefreshCollisionBounds() = 0;

protected:
    ~IRoomViewRenderer() = default;
};
