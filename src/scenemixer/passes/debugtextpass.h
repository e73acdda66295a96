#pragma once

#include "scenemixer/passes/debugspritefont.h"
#include "scenemixer/passes/distortionsurfaces.h"
#include "scenemixer/passes/passresources.h"

#include <string_view>

/// Writes text onto the back buffer, without the lens's distortion, once in front of each eye.
class CDebugTextPass {
public:
    CDebugTextPass(const CPassResources& resources, const CDistortionSurfaces& surfaces,
                   uint32_t unDisplayWidth, uint32_t unDisplayHeight)
        : m_resources(resources), m_surfaces(surfaces),
          m_display(MakeViewport(unDisplayWidth, unDisplayHeight)) {}

    vr::EVRInitError Init();
    void Draw(std::string_view svText, IVRRenderer::Texture* pBackBuffer);

private:
    static constexpr uint32_t k_unMaxGlyphs = 1024;

    /// These take pixels from the display's top left.
    void AppendText(std::string_view svText, float flLeft, float flTop);
    void AppendGlyph(const SpriteFontFile::Glyph_t& glyph, float flLeft, float flTop);

    const CPassResources& m_resources;
    const CDistortionSurfaces& m_surfaces;
    const Viewport_t m_display;
    CDebugSpriteFont m_font;
    COwnedVertexBuffer m_vertexBuffer;
    COwnedIndexBuffer m_indexBuffer;
    std::vector<MeshVertex_t> m_vertices;
};
