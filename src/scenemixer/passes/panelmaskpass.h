#pragma once

#include "scenemixer/passes/distortionsurfaces.h"
#include "scenemixer/passes/passresources.h"

/// Blacks out, colour by colour, what the lens does not show of the viewport being drawn to. The
/// eye's latched constants say whether the viewport holds a kept picture, masked already.
void DrawPanelMask(const CPassResources& resources, const DistortionSurface_t& surface,
                   IVRRenderer::ConstantBuffer* pLatched);
