/*
 * Blackens the hidden part of the viewport one colour channel at a time, as red, green and blue
 * have a mask mesh each.
 */
#include "scenemixer/passes/panelmaskpass.h"

void DrawPanelMask(const CPassResources& resources, const DistortionSurface_t& surface) {
    for (size_t i = 0;
         const EBlend eBlend : {EBlend::MaskRed, EBlend::MaskGreen, EBlend::MaskBlue}) {
        DrawDesc draw = resources.states.Describe(eBlend);
        // The masks must lie in the order of the blend list: red, green, blue.
        SetMesh(draw, surface.panelMasks[i++], sizeof(MeshVertex_t));
        draw.eVertexShader = VS_PanelMask;
        draw.ePixelShader = PS_PanelMask;
        draw.pPSConstantBuffers = {resources.panelMaskConstants};
        if (draw.unCount > 0)
            resources.renderer.Draw(draw, "Panel Mask");
    }
}
