#pragma once

#include "scenemixer/passes/distortionsurfaces.h"
#include "scenemixer/passes/passresources.h"

/// Darkens, colour by colour, what the lens does not show of the viewport being drawn to.
void DrawPanelMask(const CPassResources& resources, const DistortionSurface_t& surface);
