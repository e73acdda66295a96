/*
 * Applies the scene graph's scene-wide multipliers and switches to frame parameters that are
 * already filled. The sky and reflection factors are set, while floor, line and room view colours
 * are multiplied in place, so a second call in a frame would turn a factor of 0.5 into 0.25.
 */
#include "scenemixer/systemlayer/surroundings.h"

using namespace vr;

namespace {

HmdColor_t ScaleRgb(HmdColor_t color, float flFactor) {
    color.r *= flFactor;
    color.g *= flFactor;
    color.b *= flFactor;
    return color;
}

/// Negative and not-a-number factors give black.
float ToFactor(float flMult) {
    return flMult > 0 ? flMult : 0;
}

} // namespace

void ApplySceneWideOptions(const SGConstructGlobals_t& options, SystemLayerFrameParams& params) {
    params.skybox.flColorMult = ToFactor(options.flSkydomeMult);
    params.reflections.flColorMult = ToFactor(options.flSceneReflectionMult);

    const float flFloor = ToFactor(options.flFloorColorMult);
    for (auto* pBatches : {&params.roomFloors, &params.roomLines}) {
        for (CSimpleDraw::Batch_t& batch : *pBatches)
            batch.color = ScaleRgb(batch.color, flFloor);
    }
    // A floor without a colour takes the default first, so that it dims too.
    for (TileFloorDraw_t& floor : params.items.tileFloors)
        floor.color = ScaleRgb(floor.color.value_or(k_defaultTileFloorColor), flFloor);

    params.roomView.tint.r *= ToFactor(options.vRoomViewMult.v[0]);
    params.roomView.tint.g *= ToFactor(options.vRoomViewMult.v[1]);
    params.roomView.tint.b *= ToFactor(options.vRoomViewMult.v[2]);

    // Absent options leave the walls and the multisampling as built.
    if (options.bInhibitBoundsRendering.value_or(false))
        params.bounds = {};
    if (options.bSystemLayerMsaaEnableOverride)
        params.bMultisample = *options.bSystemLayerMsaaEnableOverride;
}
