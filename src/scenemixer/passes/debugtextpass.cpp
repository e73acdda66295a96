/*
 * Draws a string as textured quads, one per visible character, straight onto the back buffer. Init
 * builds a fixed index buffer for the greatest number of glyphs; Draw then lays the text out once
 * for each eye into m_vertices, uploads them and draws both copies with one call. Init has to
 * succeed before Draw.
 */
#include "scenemixer/passes/debugtextpass.h"

using namespace vr;

namespace {

constexpr uint32_t k_unQuadVertices = 4;
constexpr std::array<uint16_t, 6> k_quadIndices{0, 1, 2, 0, 2, 3};

/// Of the eye's viewport: where the lens is still sharp.
constexpr float k_flLeftMargin = 0.25f;
constexpr float k_flTopMargin = 0.35f;

} // namespace

EVRInitError CDebugTextPass::Init() {
    IVRRenderer& renderer = m_resources.renderer;
    // A font that fails to load does not fail Init: FindGlyph then gives null, no vertices come
    // about, and Draw returns before it touches the missing texture.
    m_font.Load(renderer, SpriteFontFile::k_szDebugFont);

    m_vertexBuffer = {renderer, renderer.CreateVertexBuffer(k_unMaxGlyphs * k_unQuadVertices *
                                                            sizeof(MeshVertex_t))};
    if (!m_vertexBuffer)
        return FailInit(VRInitError_Compositor_CreateTextVertexBuffer,
                        "Failed to create vertex buffer for text!\n");
    m_indexBuffer = {renderer, renderer.CreateIndexBuffer(k_unMaxGlyphs * sizeof(k_quadIndices))};
    if (!m_indexBuffer)
        return FailInit(VRInitError_Compositor_CreateTextIndexBuffer,
                        "Failed to create index buffer for text!\n");

    std::vector<uint16_t> indices;
    for (uint32_t unGlyph = 0; unGlyph < k_unMaxGlyphs; ++unGlyph) {
        // Glyph 2 gets 8, 9, 10, 8, 10, 11; the highest index, 1024 x 4 - 1 = 4095, fits 16 bits.
        for (const uint16_t unCorner : k_quadIndices)
            indices.push_back(unGlyph * k_unQuadVertices + unCorner);
    }
    renderer.UpdateIndexBuffer(m_indexBuffer, indices.data());
    return VRInitError_None;
}

void CDebugTextPass::Draw(std::string_view svText, IVRRenderer::Texture* pBackBuffer) {
    m_vertices.clear();
    for (const EVREye eEye : k_bothEyes) {
        const Viewport_t& eye = m_surfaces[eEye].viewport;
        AppendText(svText, std::round(eye.flX + eye.flWidth * k_flLeftMargin),
                   std::round(eye.flY + eye.flHeight * k_flTopMargin));
    }
    if (m_vertices.empty())
        return;

    IVRRenderer& renderer = m_resources.renderer;
    renderer.UpdateVertexBuffer(m_vertexBuffer, m_vertices.data(),
                                std::span(m_vertices).size_bytes());
    renderer.SetRenderTarget(pBackBuffer, nullptr, m_display);
    DrawDesc draw = m_resources.DescribeGeometry(true);
    draw.pTextures = {m_font.GetTexture()};
    draw.pSamplers = {m_resources.states[ESampler::Font]};
    draw.pVertexBuffer = m_vertexBuffer;
    draw.pIndexBuffer = m_indexBuffer;
    // Four vertices become six indices: 3 glyphs have 12 vertices and draw 18 indices.
    draw.unCount = m_vertices.size() / k_unQuadVertices * k_quadIndices.size();
    m_resources.DrawWithView(draw, {}, "Debug Text");
}

void CDebugTextPass::AppendText(std::string_view svText, float flLeft, float flTop) {
    float flPenX = flLeft;
    for (const unsigned char ch : svText) {
        if (ch == '\n') {
            flPenX = flLeft;
            flTop += m_font.GetLineSpacing();
        } else if (const SpriteFontFile::Glyph_t* pGlyph = m_font.FindGlyph(ch)) {
            flPenX += pGlyph->flXOffset;
            // Both eyes share the limit of 1024 glyphs, so a long text is cut short in the eye
            // laid out last. Spaces take no quad but still move the pen.
            if (ch != ' ' && m_vertices.size() < k_unMaxGlyphs * k_unQuadVertices)
                AppendGlyph(*pGlyph, flPenX, flTop + pGlyph->flYOffset);
            flPenX += float(pGlyph->nRight) - pGlyph->nLeft + pGlyph->flXAdvance;
        }
    }
}

void CDebugTextPass::AppendGlyph(const SpriteFontFile::Glyph_t& glyph, float flLeft, float flTop) {
    const IVRRenderer::Texture& sheet = *m_font.GetTexture();
    const auto addCorner = [&](float flSheetX, float flSheetY) {
        const float flX = flLeft + flSheetX - glyph.nLeft;
        const float flY = flTop + flSheetY - glyph.nTop;
        // Pixels become clip space with y turned upward: on a display 2000 wide, x = 500 gives
        // -0.5, and y = 0 gives 1.
        m_vertices.push_back(
            {{{2 * flX / m_display.flWidth - 1, 1 - 2 * flY / m_display.flHeight, 0}},
             {{flSheetX / sheet.unWidth, flSheetY / sheet.unHeight}}});
    };
    // The corners' order has to match k_quadIndices, whose two triangles share the diagonal from
    // bottom left to top right.
    addCorner(glyph.nLeft, glyph.nBottom);
    addCorner(glyph.nLeft, glyph.nTop);
    addCorner(glyph.nRight, glyph.nTop);
    addCorner(glyph.nRight, glyph.nBottom);
}
