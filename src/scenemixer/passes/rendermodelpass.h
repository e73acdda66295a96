#pragma once

#include "scenemixer/passes/eyecanvas.h"
#include "scenemixer/passes/renderlists.h"
#include "scenemixer/passes/rendermodelcache.h"

/// Draws the models that have finished loading, lit from above and from the eye.
void DrawRenderModels(CEyeCanvas& canvas, CRenderModelCache& cache,
                      std::span<const RenderModelDraw_t> models);
