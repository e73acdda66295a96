#pragma once

#include "tandril/textures.h"

/// The part of the camera's picture that the compositor shows: of a pair of images side by side
/// the left one, of a stacked pair the lower one, else the whole. From the headset's frame layout.
vr::VRTextureBounds_t ReadShownCameraImageBounds();
