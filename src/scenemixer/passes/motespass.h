#pragma once

#include "scenemixer/passes/eyecanvas.h"
#include "scenemixer/passes/rendermodelcache.h"
#include "scenemixer/passes/systemlayerframeparams.h"

/// Adds the motes, specks of light far around the room, to the sky behind them, as far as the
/// scene has faded out.
class CMotesPass {
public:
    void Draw(CEyeCanvas& canvas, CRenderModelCache& cache, const Skybox_t& motes);

private:
    COwnedConstantBuffer m_constants; ///< Made at the first motes.
};
