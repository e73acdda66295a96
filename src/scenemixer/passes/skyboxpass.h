#pragma once

#include "scenemixer/passes/eyecanvas.h"
#include "scenemixer/passes/rendermodelcache.h"
#include "scenemixer/passes/systemlayerframeparams.h"

/// Draws the skybox around the eye, as far as the scene has faded out.
void DrawSkybox(CEyeCanvas& canvas, CRenderModelCache& cache, const Skybox_t& skybox);
