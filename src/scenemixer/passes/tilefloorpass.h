#pragma once

#include "scenemixer/passes/eyecanvas.h"
#include "scenemixer/passes/renderlists.h"
#include "scenemixer/passes/rendermodelcache.h"
#include "scenemixer/passes/systemlayerframeparams.h"

#include <array>
#include <span>

/// Draws the scene's tiled floors, lit by its rectangular lights and glazed, with the glints of
/// the lights and a panorama of the room in the glaze; and the lights themselves.
class CTileFloorPass {
public:
    /// Lights beyond this many, in the order queued, do not reach the floors.
    static constexpr uint32_t k_unMaxLights = 8;

    /// The lights in standing space, each a rectangle's corners and its radiance.
    struct Lighting_t {
        std::array<std::array<float, 4>, k_unMaxLights * 4> corners{};
        std::array<std::array<float, 4>, k_unMaxLights> colors{};
        uint32_t unCount = 0;
    };

    /// Once a frame, before either eye: takes the frame's lights for every floor that the eyes
    /// draw. Whether there are floors lit by any of them.
    bool DrawLTCQuadLighting(const SystemLayerFrameParams& params);
    /// Forgets the lights, once no floor is lit any more.
    void ClearLighting() { m_lighting = {}; }
    const Lighting_t& GetLighting() const { return m_lighting; }

    void Draw(CEyeCanvas& canvas, CRenderModelCache& cache, std::span<const TileFloorDraw_t> floors,
              const Skybox_t& reflections);
    /// The lights as what they are, glowing rectangles, seen from the front only.
    void DrawLights(CEyeCanvas& canvas, std::span<const LTCQuadDraw_t> lights);

private:
    Lighting_t m_lighting;
    COwnedConstantBuffer m_constants; ///< Made at the first floor.
};
