#pragma once

#include "scenemixer/passes/eyecanvas.h"
#include "scenemixer/passes/renderlists.h"
#include "scenemixer/passes/rendermodelcache.h"
#include "scenemixer/passes/systemlayerframeparams.h"

#include <span>

/// Draws the scene's tiled floors, lit by its rectangular lights, and glazed where the reflection
/// set has a panorama of the room in its first face.
class CTileFloorPass {
public:
    /// Lights beyond this many, in the order queued, do not reach the floors.
    static constexpr uint32_t k_unMaxLights = 8;

    void Draw(CEyeCanvas& canvas, CRenderModelCache& cache, std::span<const TileFloorDraw_t> floors,
              std::span<const LTCQuadDraw_t> lights, const Skybox_t& reflections);

private:
    COwnedConstantBuffer m_constants; ///< Made at the first floor.
};
