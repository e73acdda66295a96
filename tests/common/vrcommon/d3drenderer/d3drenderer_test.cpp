// The renderer's arithmetic: the clear colour's decoding, the fitted picture and where it lies,
// and the path of a pixel rectangle through the quad, the three matrices and the constant block
// as the vertex stage multiplies them.
#include "vrcommon/d3drenderer/d3drenderer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

/// Sizes as an initialised renderer would hold them.
class CSizedRenderer : public CBaseRenderer {
public:
    CSizedRenderer(int32_t nWindowWidth, int32_t nWindowHeight, int32_t nImageWidth,
                   int32_t nImageHeight) {
        m_nWindowWidth = nWindowWidth;
        m_nWindowHeight = nWindowHeight;
        m_nImageWidth = nImageWidth;
        m_nImageHeight = nImageHeight;
    }
    bool SetOverlayView(const vr::OverlayView_t*) override { return false; }
    void ClearTextureCache() override {}
    bool Render() override { return false; }
    vr::NativeDevice_t* GetNativeDevice() override { return nullptr; }
};

TEST(RendererClearColor, DecodesSrgbAndClamps) {
    const std::pair<int32_t, float> k_cases[] = {
        {0, 0.0f},  {255, 1.0f}, {10, 10 / 255.0f / 12.92f},
        {-5, 0.0f}, {300, 1.0f}, {128, std::pow((128 / 255.0f + 0.055f) / 1.055f, 2.4f)}};
    for (const auto& [nValue, flLinear] : k_cases) {
        CSizedRenderer renderer(1, 1, 1, 1);
        renderer.SetClearColor(nValue, nValue, nValue);
        EXPECT_FLOAT_EQ(renderer.GetClearColor()[1], flLinear) << nValue;
    }
}

TEST(RendererPlacement, FitsThePictureAndMovesItByPanAndZoom) {
    float flWidth = 0;
    float flHeight = 0;
    CSizedRenderer(100, 100, 200, 100).GetFittedImageSize(&flWidth, &flHeight);
    EXPECT_EQ(std::pair(flWidth, flHeight), std::pair(100.0f, 50.0f));
    CSizedRenderer(100, 100, 200, 0).GetFittedImageSize(&flWidth, &flHeight);
    EXPECT_EQ(std::pair(flWidth, flHeight), std::pair(100.0f, 100.0f)) << "no height: aspect 1";

    CSizedRenderer zoomed(100, 100, 50, 50);
    zoomed.SetTransform(10, 10, 2);
    float flX = 0;
    float flY = 0;
    ASSERT_TRUE(zoomed.GetImageRect(&flX, &flY, &flWidth, &flHeight));
    EXPECT_EQ((std::array{flX, flY, flWidth, flHeight}),
              (std::array{-40.0f, -60.0f, 200.0f, 200.0f}));
    EXPECT_TRUE(zoomed.GetImageRect(nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(CSizedRenderer(100, 100, 0, 50).GetImageRect(&flX, &flY, &flWidth, &flHeight));
}

TEST(RendererPlacement, ShutdownClearsTheOpaqueFlagAndKeepsTheLinearOne) {
    CSizedRenderer renderer(100, 100, 50, 50);
    renderer.SetOpaque(true);
    renderer.SetLinear(true);
    renderer.SetTransform(3, 4, 5);
    renderer.Shutdown();
    EXPECT_FALSE(renderer.IsOpaque());
    EXPECT_TRUE(renderer.IsLinear());
    EXPECT_FALSE(renderer.GetImageRect(nullptr, nullptr, nullptr, nullptr));
}

/// Where the vertex stage puts a vertex: the row vector times each stored matrix, in order.
std::array<float, 4> ToClipSpace(const RendererVertex_t& vertex,
                                 const RendererConstants_t& constants) {
    std::array<float, 4> position{vertex.position[0], vertex.position[1], vertex.position[2], 1};
    for (const std::array<float, 16>* pMatrix :
         {&constants.world, &constants.view, &constants.projection}) {
        std::array<float, 4> result{};
        // A GLSL mat4 is read column by column: element (row r, column c) is at c * 4 + r.
        for (int c = 0; c < 4; ++c) {
            for (int r = 0; r < 4; ++r)
                result[size_t(c)] += position[size_t(r)] * (*pMatrix)[size_t(c * 4 + r)];
        }
        position = result;
    }
    return position;
}

TEST(RendererQuad, APixelRectangleLandsOnThoseWindowPixels) {
    constexpr int32_t k_nWidth = 200;
    constexpr int32_t k_nHeight = 100;
    const RendererConstants_t constants = CD3DRenderer::MakeConstants(
        CD3DRenderer::MakeWorld(0, 0, 1), CD3DRenderer::MakeView(),
        CD3DRenderer::MakeOrthographicProjection(k_nWidth, k_nHeight), true);
    EXPECT_EQ(constants.unLinear, 1u);

    // The left half of the window, and the bottom right quarter.
    struct Case_t {
        std::array<int32_t, 4> rect;
        std::array<float, 2> topLeft, bottomRight; // in clip space, y up
    };
    const Case_t k_cases[] = {{{0, 0, 100, 100}, {-1, 1}, {0, -1}},
                              {{100, 50, 100, 50}, {0, 0}, {1, -1}}};
    for (const Case_t& c : k_cases) {
        CTexturedQuad::Geometry_t geometry = CTexturedQuad::FromPixels(
            c.rect[0], c.rect[1], c.rect[2], c.rect[3], k_nWidth, k_nHeight);
        geometry.bounds = {0.25f, 0, 0.75f, 1};
        geometry.flAlpha = 0.5f;
        const RendererQuadVertices_t vertices = CTexturedQuad::MakeVertices(geometry);
        const std::array<float, 4> topLeft = ToClipSpace(vertices[0], constants);
        const std::array<float, 4> bottomRight = ToClipSpace(vertices[2], constants);
        EXPECT_NEAR(topLeft[0], c.topLeft[0], 1e-5f);
        EXPECT_NEAR(topLeft[1], c.topLeft[1], 1e-5f);
        EXPECT_NEAR(bottomRight[0], c.bottomRight[0], 1e-5f);
        EXPECT_NEAR(bottomRight[1], c.bottomRight[1], 1e-5f);
        EXPECT_GT(topLeft[2], 0.0f) << "in front of the near plane";
        EXPECT_LT(topLeft[2], 1.0f);
        EXPECT_EQ(topLeft[3], 1.0f);
        EXPECT_EQ(vertices[0].texCoord, (std::array{0.25f, 0.0f}));
        EXPECT_EQ(vertices[2].texCoord, (std::array{0.75f, 1.0f}));
        EXPECT_EQ(vertices[1].color, (std::array{1.0f, 1.0f, 1.0f, 0.5f}));
    }
}

TEST(RendererQuad, PanAndZoomMoveTheWorld) {
    const RendererConstants_t constants =
        CD3DRenderer::MakeConstants(CD3DRenderer::MakeWorld(50, 25, 2), CD3DRenderer::MakeView(),
                                    CD3DRenderer::MakeOrthographicProjection(200, 100), false);
    // A point 10 px right of the centre goes to 2 × 10 + 50 = 70 px: 0.7 of the half width.
    const std::array<float, 4> moved = ToClipSpace({{10, 0, 0}, {}, {}}, constants);
    EXPECT_NEAR(moved[0], 0.7f, 1e-5f);
    EXPECT_NEAR(moved[1], 0.5f, 1e-5f);
}

} // namespace
