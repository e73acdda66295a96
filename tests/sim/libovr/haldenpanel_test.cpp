#include "haldeneyes.h"

#include "gpu/context.h"
#include "os/clock.h"
#include "outside/libovrlegacy.h"
#include "rtpanel/panel/panelconnector.h"
#include "support/headset/headsetpicture.h"

#include <cmath>

namespace {

constexpr uint32_t k_unEyeSide = 160;
// A tenth of the eye's side. A sample at 0.02 falls about 3 pixels in, well inside the mark, and
// one at 0.98 about 156 pixels in, well outside it.
constexpr uint32_t k_unMarkSide = 16;
// The channels are all 0 or 255, which sRGB conversion leaves as they are, so the tests can
// compare colours exactly.
constexpr support::Rgba_t k_red{255, 0, 0, 255};
constexpr support::Rgba_t k_green{0, 255, 0, 255};
constexpr support::Rgba_t k_white{255, 255, 255, 255};

/// The stand-in's panel, small, and a device of the test's own that renders the eyes.
class HaldenPanel : public CHaldenEyes {
protected:
    void SetUp() override {
        CHaldenEyes::SetUp();
        // Set before the session starts, so that it starts with a panel of 320 by 160, one square
        // per eye.
        Control([](HaldenControl_t& control) {
            control.hmdDesc.resolution = {2 * k_unEyeSide, k_unEyeSide};
        });
        StartWithEyes(EyeChainDesc(OvrFormat_R8G8B8A8_Unorm_Srgb, k_unEyeSide, k_unEyeSide));
    }

    /// Fills the eye's current image with the colour and a white square in the corner that lies
    /// top left once the image is upright, and commits it.
    void Render(int32_t nEye, support::Rgba_t colour, bool bBottomUp) {
        std::vector<support::Rgba_t> pixels(k_unEyeSide * k_unEyeSide, colour);
        for (uint32_t y = 0; y < k_unMarkSide; ++y) {
            // Bottom up, y = 0 goes to row 159 and y = 15 to row 144, so the mark fills the left
            // end of the last 16 rows.
            const uint32_t unRow = bBottomUp ? k_unEyeSide - 1 - y : y;
            std::fill_n(pixels.begin() + unRow * k_unEyeSide, k_unMarkSide, k_white);
        }
        // Asked for on each call, since a commit can change which image is current.
        int32_t nIndex = 0;
        ASSERT_EQ(m_pApi->ovr_GetTextureSwapChainCurrentIndex(m_session, m_eyes[nEye], &nIndex),
                  OvrSuccess);
        gpu::ITexture* pImage = nullptr;
        ASSERT_EQ(m_pApi->ovr_GetTextureSwapChainBufferDX(m_session, m_eyes[nEye], nIndex, &pImage),
                  OvrSuccess);
        gpu::IContext& context = m_pDevice->GetImmediateContext();
        context.UpdateTexture(*pImage, 0, nullptr, pixels.data(), 0);
        // The upload has to be finished before the commit hands the image over, or the panel could
        // show it half written.
        context.WaitForIdle();
        // The runtime hands out a reference that the caller owns.
        pImage->Release();
        ASSERT_EQ(m_pApi->ovr_CommitTextureSwapChain(m_session, m_eyes[nEye]), OvrSuccess);
    }

    // Runs the wait, begin and end calls in the order the API wants, with the same index. A
    // failure of the first two is reported here, and only the result of the end call is returned.
    // It commits nothing itself, so a frame may show images committed earlier, as in the pacing
    // test.
    OvrResult_t Submit(int64_t nFrameIndex, bool bBottomUp) {
        OvrLayerEyeFovDepth_t layer{};
        layer.header = {OvrLayerType_EyeFov,
                        bBottomUp ? uint32_t{OvrLayerFlag_TextureOriginAtBottomLeft} : 0u};
        for (int32_t nEye = 0; nEye < OvrEye_Count; ++nEye) {
            layer.colorTexture[nEye] = m_eyes[nEye];
            layer.viewport[nEye] = {0, 0, k_unEyeSide, k_unEyeSide};
        }
        const OvrLayerHeader_t* pLayer = &layer.header;
        EXPECT_EQ(m_pApi->ovr_WaitToBeginFrame(m_session, nFrameIndex), OvrSuccess);
        EXPECT_EQ(m_pApi->ovr_BeginFrame(m_session, nFrameIndex), OvrSuccess);
        return m_pApi->ovr_EndFrame(m_session, nFrameIndex, nullptr, &pLayer, 1);
    }
};

TEST_F(HaldenPanel, SubmittedEyesComeOntoThePanelUpright) {
    int64_t nFrame = 0;
    for (const bool bBottomUp : {false, true}) {
        SCOPED_TRACE(bBottomUp);
        // The second pass swaps the colours. Otherwise the picture left on the panel by the first
        // pass would satisfy the wait, and the flipped frame would go unchecked.
        const support::Rgba_t left = bBottomUp ? k_green : k_red;
        const support::Rgba_t right = bBottomUp ? k_red : k_green;
        Render(OvrEye_Left, left, bBottomUp);
        Render(OvrEye_Right, right, bBottomUp);
        ASSERT_EQ(Submit(nFrame++, bBottomUp), OvrSuccess);

        const auto picture = support::WaitForHeadsetPicture([&](const auto& shown) {
            return shown.AtEye(OvrEye_Left) == left && shown.AtEye(OvrEye_Right) == right;
        });
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->unWidth, 2 * k_unEyeSide);
        for (const int32_t nEye : {OvrEye_Left, OvrEye_Right}) {
            // White belongs in the top left corner alone. An eye shown upside down or mirrored
            // would have it in one of the next two corners instead.
            EXPECT_EQ(picture->AtEye(nEye, 0.02f, 0.02f), k_white);
            EXPECT_EQ(picture->AtEye(nEye, 0.02f, 0.98f), nEye ? right : left);
            EXPECT_EQ(picture->AtEye(nEye, 0.98f, 0.02f), nEye ? right : left);
        }
    }
}

TEST_F(HaldenPanel, ItsVsyncsPaceTheFrames) {
    const std::unique_ptr<CPanelConnector> pConnector = CPanelConnector::Find();
    ASSERT_TRUE(pConnector);
    EXPECT_EQ(pConnector->GetDescription().unWidth, 2 * k_unEyeSide);
    EXPECT_EQ(pConnector->GetClock().GetRate(), 90u);
    // One commit per eye is enough for the frames below, which submit the same images again.
    Render(OvrEye_Left, k_red, false);
    Render(OvrEye_Right, k_green, false);
    for (int64_t nFrame = 0; nFrame < 3; ++nFrame) {
        // A copy taken before the wait. The later GetLast calls ask it about times after it was
        // taken, so it has to work out vsyncs that were still to come.
        const CVsyncClock clock = pConnector->GetClock();
        const int64_t nBefore = os::GetTicks();
        ASSERT_EQ(m_pApi->ovr_WaitToBeginFrame(m_session, nFrame), OvrSuccess);
        const int64_t nAfter = os::GetTicks();

        // The frame begins at a vsync after the call, and is predicted for the one after that.
        const double dPredicted = m_pApi->ovr_GetPredictedDisplayTime(m_session, nFrame);
        // The runtime's clock runs 10'000 seconds ahead of the system's. A prediction of 10'005.5
        // is thus 5.5 seconds of system ticks.
        const auto nPredictedTicks =
            static_cast<int64_t>(std::llround((dPredicted - 10'000.0) * os::k_nTicksPerSecond));
        // The margin of 1000 ticks keeps a prediction that was rounded to just before its vsync
        // from finding the previous one.
        const Vsync_t shown = clock.GetLast(nPredictedTicks + 1000);
        EXPECT_NEAR(static_cast<double>(shown.nTicks), static_cast<double>(nPredictedTicks), 1000);
        // If the last vsync before the call was number 7, the frame begins at 8 at the earliest
        // and is shown at 9 or later.
        EXPECT_GE(shown.ulCounter, clock.GetLast(nBefore).ulCounter + 2);
        EXPECT_GE(clock.GetLast(nAfter).ulCounter + 1, shown.ulCounter)
            << "the wait ends once the frame's first vsync has come";
        // Submit waits for a frame of its own, so it gets an index apart from the ones measured
        // here: 100 to 102 beside 0 to 2.
        ASSERT_EQ(Submit(nFrame + 100, false), OvrSuccess);
    }
}

} // namespace

namespace {

using HaldenLegacyPanel = CHaldenStandIn<LegacyOvrApi_t>;

TEST_F(HaldenLegacyPanel, SubmittedFramesComeOntoThePanelUpright) {
    Control([](HaldenControl_t& control) {
        control.hmdDesc.resolution = {2 * k_unEyeSide, k_unEyeSide};
    });
    const gpu::CRef<gpu::IDevice> pDevice = gpu::CreateDevice();
    ASSERT_TRUE(pDevice);
    const OvrSession_t session = Start();
    const gpu::TextureDesc_t desc{.unWidth = k_unEyeSide,
                                  .unHeight = k_unEyeSide,
                                  .eFormat = gpu::EFormat::R8G8B8A8_UNorm,
                                  .unBindFlags = gpu::Bind_RenderTarget | gpu::Bind_ShaderResource};
    OvrLegacyLayerEyeFov_t layer{};
    layer.header = {OvrLayerType_EyeFov, OvrLayerFlag_TextureOriginAtBottomLeft};
    for (int32_t nEye = 0; nEye < OvrEye_Count; ++nEye) {
        OvrSwapTextureSet_t* pSet = nullptr;
        ASSERT_EQ(m_pApi->ovr_CreateSwapTextureSetD3D11(session, pDevice.Get(), &desc, 0, &pSet),
                  OvrSuccess);
        // Bottom up: the mark in the last rows.
        std::vector<support::Rgba_t> pixels(k_unEyeSide * k_unEyeSide, nEye ? k_green : k_red);
        for (uint32_t y = k_unEyeSide - k_unMarkSide; y < k_unEyeSide; ++y)
            std::fill_n(pixels.begin() + y * k_unEyeSide, k_unMarkSide, k_white);
        // Image 1 rather than 0, so the picture is right only if the runtime follows the index in
        // the set.
        pSet->nCurrentIndex = 1;
        pDevice->GetImmediateContext().UpdateTexture(*pSet->ppTextures[1], 0, nullptr,
                                                     pixels.data(), 0);
        layer.colorTexture[nEye] = pSet;
        layer.viewport[nEye] = {0, 0, k_unEyeSide, k_unEyeSide};
    }
    // One wait covers both eyes' uploads, which must be complete before the frame is submitted.
    pDevice->GetImmediateContext().WaitForIdle();
    const OvrLegacyLayerHeader_t* pLayer = &layer.header;
    ASSERT_EQ(m_pApi->ovr_SubmitFrame(session, 0, nullptr, &pLayer, 1), OvrSuccess);

    const auto picture = support::WaitForHeadsetPicture([](const auto& shown) {
        return shown.AtEye(OvrEye_Left) == k_red && shown.AtEye(OvrEye_Right) == k_green;
    });
    ASSERT_TRUE(picture);
    // The mark was written to the last rows, so finding it at the top shows that the layer's flag
    // was obeyed.
    EXPECT_EQ(picture->AtEye(OvrEye_Right, 0.02f, 0.02f), k_white);
    EXPECT_EQ(picture->AtEye(OvrEye_Right, 0.02f, 0.98f), k_green);
}

} // namespace
