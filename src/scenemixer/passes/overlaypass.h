#pragma once

#include "scenemixer/passes/eyecanvas.h"
#include "scenemixer/passes/overlayrenderentry.h"
#include "scenemixer/passes/rendermodelcache.h"

/// Draws a flat or curved panel over what is there, except where a model is nearer. A panorama's
/// panel is a window onto a sphere that has the orientation given.
/// pMipmapped, when given, is drawn in place of the overlay's texture. The high-quality filter
/// draws magnified texels with a cubic in place of a straight line between them.
void DrawOverlay(CEyeCanvas& canvas, CRenderModelCache& cache, const OverlayRenderEntry& entry,
                 const vr::HmdMatrix34_t& xfPanorama, IVRRenderer::Texture* pMipmapped = nullptr,
                 bool bHighQualityFilter = false);

/// The overlay's own texture, or the render model's in its place; null while there is none.
IVRRenderer::Texture* FindOverlayTexture(CRenderModelCache& cache, const OverlayRenderEntry& entry);

/// The part of that texture that the panel shows, for both eyes together.
vr::VRTextureBounds_t GetOverlayTextureBounds(const OverlayRenderEntry& entry);
