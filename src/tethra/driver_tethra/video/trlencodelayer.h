#pragma once

#include "tandril/driverdirect.h"

#include <cstddef>
#include <cstdint>

/// One layer of a frame as the compositor submitted it: both eyes, eye 0 first.
struct TRLLayerSubmission_t {
    vr::DriverDirectEye_t eyes[2];
};
static_assert(sizeof(TRLLayerSubmission_t) == 304);
static_assert(offsetof(TRLLayerSubmission_t, eyes[1]) == 152);

/// The most layers that one frame composes; later ones are ignored.
inline constexpr uint32_t k_unTRLMaxFrameLayers = 4;

/// The constants of one eye of one layer, as the conversion and clock programs read them from
/// constant slot 2 of both stages. Mirrored by resources/shaders/include/encodeconstants.glsl.
struct TRLLayerConstants_t {
    float textureBounds[4]; ///< uMin, vMin, uMax, vMax of the layer's texture for this eye.
    /// 1 each unless debug colouring is on; the clock programs read floats 4-7 as their own
    /// parameters, with float 5 the encoder's frame height - 64.
    float debugRegionColor[4];
    float encoderWidth;
    float encoderHeight;
    float subFlags;
    float eyeIndex;
    float encodeWidth;
    float encodeHeight;
    float foveationWindowX; ///< The eye's window corner in pixels.
    float foveationWindowY;
    float regionWidth;
    float regionHeight;
    float layoutMode;   ///< The encoder's frame layout.
    float primaryLayer; ///< 1 for the frame's first layer, else 0.
};
static_assert(sizeof(TRLLayerConstants_t) == 80);
static_assert(offsetof(TRLLayerConstants_t, encoderWidth) == 8 * sizeof(float));
static_assert(offsetof(TRLLayerConstants_t, foveationWindowX) == 14 * sizeof(float));
static_assert(offsetof(TRLLayerConstants_t, layoutMode) == 18 * sizeof(float));
