#pragma once

#include "scenemixer/passes/systemlayerframeparams.h"
#include "scenemixer/scenegraph/sceneframe.h"

/// Lets the scene graph's scene-wide options reach the room around the user: the sky's and the
/// floor's brightness, the room view's colour, the walls and the smoothing of edges. Colours are
/// scaled in linear light. Call once the frame's room, sky and room view are built.
void ApplySceneWideOptions(const SGConstructGlobals_t& options, SystemLayerFrameParams& params);
