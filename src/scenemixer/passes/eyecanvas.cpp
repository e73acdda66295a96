/*
 * Draws one eye's system layer, or notes the same draws in a fingerprint when the canvas is a
 * sketch. The first draw binds the target and fills in the eye's view if no caller has done so;
 * each draw then sets its own world matrix and colour.
 */
#include "scenemixer/passes/eyecanvas.h"

#include "scenemixer/passes/eyetransforms.h"

using namespace vr;

CEyeCanvas::CEyeCanvas(const CPassResources& passResources, const CDistortionSurfaces& surfaces,
                       EVREye eCanvasEye, const RenderFrameState& frameState,
                       const Target_t& target)
    : resources(passResources), eEye(eCanvasEye), frame(frameState), m_surfaces(surfaces),
      m_target(target) {}

void CEyeCanvas::Bind(bool bClear) {
    // The first bind decides about clearing: after BindOverContent, the Bind in Draw changes
    // nothing.
    if (std::exchange(m_bBound, true))
        return;
    const bool bOnPanel = IsOnPanel();
    m_constants.bScreenWarp = m_constants.bEncodeSrgb = bOnPanel;
    m_constants.vInverseDistortTransform = CInverseDistortion::k_vTransform;
    UpdateEyeFrameConstants(m_constants, eEye, frame, m_surfaces[eEye], bOnPanel);
    // A sketch needs the view constants too, since Draw adds them to the fingerprint.
    if (m_pSketch)
        return;

    IVRRenderer& renderer = resources.renderer;
    renderer.SetRenderTarget(m_target.pColor, m_target.pDepth, m_target.viewport);
    if (!bClear)
        return;
    if (const auto& color = m_target.clearColor)
        renderer.ClearTexture(m_target.pColor,
                              std::array{color->r, color->g, color->b, color->a}.data());
    if (m_target.pDepth)
        renderer.ClearTexture(m_target.pDepth, nullptr);
}

void CEyeCanvas::Draw(DrawDesc draw, const HmdMatrix34_t& xfWorld, const HmdColor_t& color,
                      const char* pchName) {
    Bind();
    m_constants.matWorld = Matrix44_Transpose(Matrix44_FromMatrix34(xfWorld));
    m_constants.color = color;
    // Takes the last texture slot, whatever the caller put there.
    draw.pTextures.back() = m_surfaces.inverse.GetTexture(eEye);
    ++m_unDraws;
    if (!m_pSketch)
        return resources.DrawWithView(draw, m_constants, pchName);
    m_pSketch->Add(draw);
    m_pSketch->Add(m_constants);
}
