#include "scenemixer/motion/motionvectorfilters.h"

#include "support/logcapture.h"
#include "support/motion/runtimeshaders.h"
#include "support/privatefolders.h"
#include "vrcommon/vrrenderer/d3d11/d3d11vrrenderer.h"
#include "vrcommon/vrrenderer/shadertable.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace {

// An eye's vector grid of the video encoder at a 160 × 192 input, and its attenuation texture for
// a field of view of 90° each way.
constexpr uint32_t k_unGridWidth = 20;
constexpr uint32_t k_unGridHeight = 24;
constexpr uint32_t k_unAttenuationWidth = 12;
constexpr uint32_t k_unAttenuationHeight = 15;
/// The video encoder's cost of a match that is one grey level off at each pixel.
constexpr float k_flEncoderCost = 256;
constexpr std::array<float, 2> k_initialAttenuation = {5, 5};

struct Texel_t {
    int16_t x, y, cost, unused;
    bool operator==(const Texel_t&) const = default;
};
static_assert(sizeof(Texel_t) == 8);

std::ostream& operator<<(std::ostream& stream, const Texel_t& texel) {
    return stream << "(" << texel.x << ", " << texel.y << ", cost " << texel.cost << ")";
}

using Field_t = std::vector<Texel_t>; ///< Row by row.

Field_t MakeField(const std::function<Texel_t(uint32_t, uint32_t)>& at) {
    Field_t field;
    for (uint32_t y = 0; y < k_unGridHeight; ++y)
        for (uint32_t x = 0; x < k_unGridWidth; ++x)
            field.push_back(at(x, y));
    return field;
}

/// An eye's vectors through the compositor's filters, on the software GPU, with the textures that
/// the motion vectors give them.
class MotionFilters : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_pDevice);
        ASSERT_TRUE(m_renderer.Init(*m_pDevice, m_pDevice->GetImmediateContext(), nullptr,
                                    &m_shaders, true));
        ASSERT_TRUE(m_filters.Create(m_renderer));
        for (COwnedTexture& scratch : m_scratch)
            scratch = Create(k_unGridWidth, k_unGridHeight, TextureFormat_R16G16B16A16_SInt);
        m_attenuation = Create(k_unAttenuationWidth, k_unAttenuationHeight, TextureFormat_R8G8B8A8);
        ASSERT_TRUE(m_scratch[0] && m_scratch[1] && m_attenuation);
    }

    /// Each filter has a shader of its own. A placeholder is reported once a process, at the
    /// first test that draws with it.
    void TearDown() override { EXPECT_FALSE(m_log.Contains(k_pchPlaceholderShaderError)); }

    COwnedTexture Create(uint32_t unWidth, uint32_t unHeight, ETextureFormat eFormat) {
        TextureCreateInfo info{.eFormat = eFormat};
        info.flags.bRenderable = true;
        return {m_renderer, m_renderer.CreateTexture(unWidth, unHeight, &info)};
    }

    Field_t Filter(const Field_t& field, float flCostPerGreyLevel = k_flEncoderCost) {
        TextureCreateInfo info{.eFormat = TextureFormat_R16G16B16A16_SInt};
        const COwnedTexture vectors(m_renderer,
                                    m_renderer.CreateTexture(k_unGridWidth, k_unGridHeight, &info));
        m_renderer.UpdateTexture(vectors, field.data());
        IVRRenderer::Texture* pFiltered =
            m_filters.Filter(m_renderer, vectors,
                             {.ppFilterTexture = &m_filtered.Slot(m_renderer),
                              .scratch = {m_scratch[0], m_scratch[1]},
                              .pAttenuation = m_attenuation,
                              .attenuation = k_initialAttenuation},
                             flCostPerGreyLevel);
        EXPECT_EQ(pFiltered, m_filtered.Get());
        Field_t filtered(field.size());
        if (pFiltered)
            m_renderer.ReadTexture(pFiltered, filtered.data(), filtered.size() * sizeof(Texel_t));
        return filtered;
    }

    support::CPrivateFolders m_folders;
    support::CLogCapture m_log;
    gpu::CRef<gpu::IDevice> m_pDevice = gpu::CreateDevice();
    support::CRuntimeShaders m_shaders;
    CD3D11VRRenderer m_renderer;
    CMotionVectorFilters m_filters;
    std::array<COwnedTexture, 2> m_scratch;
    COwnedTexture m_attenuation;
    COwnedTexture m_filtered; ///< The distortion pass's slot.
};

TEST_F(MotionFilters, ALoneVectorThatMatchedTheWrongPlaceTakesItsNeighboursMotion) {
    constexpr Texel_t k_pan{8, -4, 256, 0};
    struct Outlier_t {
        uint32_t x, y;
        Texel_t vector;
    };
    // In the middle, in a corner, and at an edge: the median of what lies inside the grid.
    for (const Outlier_t outlier :
         {Outlier_t{9, 11, {200, 150, 256, 0}}, Outlier_t{0, 0, {-300, 90, 256, 0}},
          Outlier_t{19, 7, {0, 0, 256, 0}}}) {
        SCOPED_TRACE(testing::Message() << "outlier at " << outlier.x << ", " << outlier.y);
        const Field_t filtered = Filter(MakeField([&](uint32_t x, uint32_t y) {
            return x == outlier.x && y == outlier.y ? outlier.vector : k_pan;
        }));
        // Were it blurred before the median, its neighbours would be pulled towards it.
        EXPECT_EQ(filtered, Field_t(filtered.size(), k_pan));
    }
}

TEST_F(MotionFilters, AStepInTheMotionIsKeptAndSmoothedOverTheBlocksBesideIt) {
    // The left half stands, the right half moves right: the median keeps the edge, and the 1-2-1
    // blur takes a quarter of the other side's motion into each block beside it.
    constexpr uint32_t k_unEdge = 10;
    const Field_t filtered = Filter(MakeField([](uint32_t x, uint32_t) {
        return Texel_t{int16_t(x < k_unEdge ? 0 : 16), 0, 0, 0};
    }));
    for (uint32_t y = 0; y < k_unGridHeight; ++y)
        for (uint32_t x = 0; x < k_unGridWidth; ++x) {
            const int16_t nExpected = x + 1 < k_unEdge    ? 0
                                      : x + 1 == k_unEdge ? 4
                                      : x == k_unEdge     ? 12
                                                          : 16;
            EXPECT_EQ(filtered[y * k_unGridWidth + x], (Texel_t{nExpected, 0, 0, 0}))
                << "block " << x << ", " << y;
        }
}

TEST_F(MotionFilters, VectorsAreScaledDownAsTheirMatchesCostMore) {
    struct Case_t {
        float flGreyLevels;       ///< Of mean difference per pixel, at every block.
        float flCostPerGreyLevel; ///< The engine's.
        Texel_t expected;
    };
    // Trusted whole up to 5 grey levels, not at all from 10; an engine without a cost is trusted.
    const Case_t cases[] = {
        {0, k_flEncoderCost, {40, -24, 0, 0}},
        {5, k_flEncoderCost, {40, -24, 1280, 0}},
        {7.5, k_flEncoderCost, {20, -12, 1920, 0}},
        {10, k_flEncoderCost, {0, 0, 2560, 0}},
        {40, k_flEncoderCost, {0, 0, 10240, 0}},
        {8, 1, {16, -10, 8, 0}},
        {40, 0, {40, -24, 40, 0}},
    };
    for (const Case_t& test : cases) {
        SCOPED_TRACE(testing::Message() << test.flGreyLevels << " grey levels at "
                                        << test.flCostPerGreyLevel << " a level");
        const auto cost =
            static_cast<int16_t>(test.flGreyLevels * std::max(test.flCostPerGreyLevel, 1.0f));
        const Field_t filtered = Filter(MakeField([&](uint32_t, uint32_t) {
                                            return Texel_t{40, -24, cost, 0};
                                        }),
                                        test.flCostPerGreyLevel);
        EXPECT_EQ(filtered, Field_t(filtered.size(), test.expected));
    }
}

TEST_F(MotionFilters, WhereMatchesAreBadOnlyThoseVectorsFade) {
    // The top rows matched nothing, the rest well: the top stands still, the bottom moves whole.
    const Field_t filtered = Filter(MakeField([](uint32_t, uint32_t y) {
        return Texel_t{32, 16, int16_t(y < 8 ? 40 * 256 : 0), 0};
    }));
    for (uint32_t x = 0; x < k_unGridWidth; ++x) {
        EXPECT_EQ(filtered[x], (Texel_t{0, 0, 40 * 256, 0})) << "top, block " << x;
        const Texel_t bottom = filtered[(k_unGridHeight - 1) * k_unGridWidth + x];
        EXPECT_EQ(bottom, (Texel_t{32, 16, 0, 0})) << "bottom, block " << x;
    }
}

} // namespace
