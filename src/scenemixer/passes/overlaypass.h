#pragma once

#include "scenemixer/passes/eyecanvas.h"
#include "scenemixer/passes/overlayrenderentry.h"
#include "scenemixer/passes/rendermodelcache.h"

/// Draws a flat or curved panel over what is there, except where a model is nearer. A panorama's
/// panel is a window onto a sphere that has the orientation given.
void DrawOverlay(CEyeCanvas& canvas, CRenderModelCache& cache, const OverlayRenderEntry& entry,
                 const vr::HmdMatrix34_t& xfPanorama);
