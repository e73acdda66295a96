#include "passesfixture.h"
#include "vrcommon/math/matrix34.h"

using namespace vr;
using namespace support;

namespace {

class SteadyFrames : public Passes {
protected:
    void SetUp() override {
        Passes::SetUp();
        Rig().StartPasses();
        SubmitColors(k_red, k_green);
    }

    /// One metre wide, two ahead, with its own shared texture.
    void AddPanel(float flRight) {
        const Image_t image = Paint(16, 16, [](auto...) { return k_blue; });
        m_textures.push_back(MakeTexture(Rig().renderer, image.unWidth, image.unHeight,
                                         {.flags = {.bShareable = true}}, image.pixels.data()));
        OverlayRenderEntry& entry = Rig().systemLayer.overlays.emplace_back();
        entry.ulTexture = Rig().renderer.GetTextureSharedHandle(m_textures.back());
        entry.panel.pose = Matrix34_FromTranslation({{flRight, 0, -2}});
    }

private:
    std::vector<COwnedTexture> m_textures;
};

// Whatever a frame needs is made in the first frames that need it, and kept.
TEST_F(SteadyFrames, AfterTheFirstFramesAFrameMakesNoGpuObjectPipelineOrAllocation) {
    const struct {
        const char* pchName;
        int nPanels;
    } cases[] = {{"scene alone", 0}, {"scene and overlays", 3}};
    for (const auto& [pchName, nPanels] : cases) {
        SCOPED_TRACE(pchName);
        for (int nPanel = 0; nPanel < nPanels; ++nPanel)
            AddPanel(0.5f * static_cast<float>(nPanel - 1));
        for (int nWarmUp = 0; nWarmUp < 3; ++nWarmUp)
            Compose();
        const gpu::IDevice::Statistics_t warm = Rig().pDevice->GetStatistics();
        constexpr int k_nFrames = 20;
        for (int nFrame = 0; nFrame < k_nFrames; ++nFrame) {
            Rig().Record();
            Rig().Execute();
        }
        const gpu::IDevice::Statistics_t later = Rig().pDevice->GetStatistics();
        EXPECT_GE(later.ulRenderPasses - warm.ulRenderPasses, uint64_t{k_nFrames});
        EXPECT_EQ(later.ulObjects, warm.ulObjects);
        EXPECT_EQ(later.ulPipelines, warm.ulPipelines);
        EXPECT_EQ(later.ulAllocations, warm.ulAllocations);
        EXPECT_EQ(later.ulMemoryInUse, warm.ulMemoryInUse);
        EXPECT_COLOR(AtCenter(Compose(), Eye_Right), nPanels ? k_blue : k_green);
    }
}

// On a software GPU a render pass costs a good part of a frame, so the clear begins the pass of the
// distortion draws, and the copies of the application's index block stay out of its way.
TEST_F(SteadyFrames, TheBackBuffersClearTakesNoRenderPassOfItsOwn) {
    Rig().FinishOnGpu(0);
    for (int nWarmUp = 0; nWarmUp < 3; ++nWarmUp)
        Compose();
    const auto countPasses = [&](bool bClear) {
        const uint64_t ulBefore = Rig().pDevice->GetStatistics().ulRenderPasses;
        Rig().Record(bClear);
        Rig().Execute();
        return Rig().pDevice->GetStatistics().ulRenderPasses - ulBefore;
    };
    EXPECT_EQ(countPasses(true), countPasses(false));
    EXPECT_COLOR(AtCenter(Compose(), Eye_Right), k_green);
}

} // namespace
