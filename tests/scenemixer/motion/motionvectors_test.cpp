#include "scenemixer/motion/motionsmoothing.h"
#include "scenemixer/motion/motionvectors.h"

#include "gpu/context.h"
#include "os/library.h"
#include "support/logcapture.h"
#include "support/motion/pannedpicture.h"
#include "support/motion/runtimeshaders.h"
#include "support/privatefolders.h"
#include "vendorcontrol/vendorcontrol.h"
#include "vrcommon/vrrenderer/d3d11/d3d11resources.h"
#include "vrcommon/vrrenderer/d3d11/d3d11vrrenderer.h"
#include "vrcore/timer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct Engine_t {
    EMotionEstimationAPI eEngine;
    const char* pchName;
};

std::ostream& operator<<(std::ostream& stream, const Engine_t& engine) {
    return stream << engine.pchName;
}

SceneTextureIndexConstantBuffer_t Presented(uint32_t unFrameId, uint32_t unVsyncId) {
    SceneTextureIndexConstantBuffer_t presented{};
    presented.entries[0].unFrameId = unFrameId;
    presented.entries[0].unPredictedVsyncId = unVsyncId;
    return presented;
}

/// The compositor's motion vectors on each engine's stand-in, loaded first as the real libraries
/// would be found, at the smallest input size.
class MotionVectors : public testing::TestWithParam<Engine_t> {
protected:
    void SetUp() override {
        for (const char* pchLibrary :
             {"nvapi/nvEncodeAPI64.so", "nvapi/nvofapi64.so", "liquidvr/amdlvr64.so"}) {
            m_libraries.push_back(
                os::CLibrary::Load(support::BuildPath("testbin/vendor/") + pchLibrary));
            ASSERT_TRUE(m_libraries.back()) << pchLibrary;
        }
        ASSERT_TRUE(m_pDevice);
        ASSERT_TRUE(m_renderer.Init(*m_pDevice, m_pDevice->GetImmediateContext(), nullptr,
                                    &m_shaders, true));
        m_vectors.SetEngine(GetParam().eEngine);
        while (m_vectors.ReduceResolution()) {
        }
        ASSERT_EQ(m_vectors.GetInputWidth(), 512u);
        ASSERT_TRUE(m_vectors.Create(m_renderer));
    }

    /// Draws the scene panned by (flDx, flDy) into an eye's input or reference texture.
    void Show(uint32_t unEye, uint32_t unWhich, double flDx, double flDy) {
        gpu::ITexture& texture =
            *D3D11VRRenderer::GetNative(m_vectors.GetEstimationTexture(unEye, unWhich));
        const gpu::TextureDesc_t& desc = texture.GetDesc();
        const gpu::CRef<gpu::ITexture> pPicture = support::MakePannedTexture(
            *m_pDevice, desc.unWidth, desc.unHeight, flDx, flDy, desc.eFormat);
        ASSERT_TRUE(pPicture);
        m_pDevice->GetImmediateContext().CopyResource(texture, *pPicture);
        // Another device may read it.
        ASSERT_EQ(m_pDevice->GetImmediateContext().WaitForIdle(), gpu::EResult::Ok);
    }

    /// The motion-vector texture's texels, rows packed.
    std::vector<std::array<int16_t, 4>> Read(IVRRenderer::Texture* pTexture) {
        std::vector<std::array<int16_t, 4>> texels(m_vectors.GetGridWidth() *
                                                   m_vectors.GetGridHeight());
        m_renderer.ReadTexture(pTexture, texels.data(), texels.size() * sizeof(texels[0]));
        return texels;
    }

    support::CPrivateFolders m_folders; ///< First: the devices and the control block live there.
    std::vector<std::optional<os::CLibrary>> m_libraries;
    gpu::CRef<gpu::IDevice> m_pDevice = gpu::CreateDevice();
    support::CRuntimeShaders m_shaders;
    CD3D11VRRenderer m_renderer;
    CMotionVectors m_vectors;
};

TEST_P(MotionVectors, VectorsOfBothEyesMatchAPannedScene) {
    constexpr std::array<std::array<double, 2>, 2> k_pans = {{{6, -2}, {-4, 3}}};
    for (uint32_t unEye = 0; unEye < 2; ++unEye) {
        Show(unEye, 0, k_pans[unEye][0], k_pans[unEye][1]);
        Show(unEye, 1, 0, 0);
    }
    m_vectors.OnPresent(Presented(1, 10));
    ASSERT_TRUE(m_vectors.UpdateMotionVectors(GetSecondsSinceStart() + 10));
    m_vectors.OnPresent(Presented(2, 11));
    ASSERT_TRUE(m_vectors.UpdateMotionVectors(GetSecondsSinceStart() + 10));

    const std::optional<MotionVectorSelection_t> selected =
        m_vectors.SelectMotionVectors(11, 12, false);
    ASSERT_TRUE(selected);
    for (uint32_t unEye = 0; unEye < 2; ++unEye) {
        const std::vector<std::array<int16_t, 4>> texels =
            Read(m_vectors.GetMotionVectorTexture(selected->unInputSlot, unEye));
        const uint32_t unColumns = m_vectors.GetGridWidth(), unRows = m_vectors.GetGridHeight();
        uint32_t unMatched = 0, unChecked = 0;
        for (uint32_t y = unRows / 8; y < unRows * 7 / 8; ++y)
            for (uint32_t x = unColumns / 8; x < unColumns * 7 / 8; ++x, ++unChecked) {
                const std::array<int16_t, 4>& texel = texels[y * unColumns + x];
                unMatched += texel[0] * selected->flVectorScale == -k_pans[unEye][0] &&
                             texel[1] * selected->flVectorScale == -k_pans[unEye][1];
            }
        EXPECT_GE(unMatched, unChecked * 95 / 100) << "eye " << unEye;
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, MotionVectors,
                         testing::Values(Engine_t{MotionEstimationAPI_OpticalFlow, "OpticalFlow"},
                                         Engine_t{MotionEstimationAPI_VideoEncoder, "VideoEncoder"},
                                         Engine_t{MotionEstimationAPI_LiquidVR, "LiquidVR"}),
                         [](const auto& info) { return std::string(info.param.pchName); });

class NoEngine : public MotionVectors {};

TEST_P(NoEngine, MakesTheTexturesButNeverPairsAFrame) {
    EXPECT_TRUE(m_vectors.GetEstimationTexture(0, 0) && m_vectors.GetMotionVectorTexture(3, 1));
    for (uint32_t unFrame = 1; unFrame <= 3; ++unFrame) {
        m_vectors.OnPresent(Presented(unFrame, 10 + unFrame));
        EXPECT_FALSE(m_vectors.UpdateMotionVectors(GetSecondsSinceStart() + 10));
    }
    EXPECT_FALSE(m_vectors.SelectMotionVectors(13, 14, false));
}

INSTANTIATE_TEST_SUITE_P(None, NoEngine,
                         testing::Values(Engine_t{MotionEstimationAPI_None, "None"}),
                         [](const auto& info) { return std::string(info.param.pchName); });

} // namespace

namespace {

/// Whether the compositor smooths motion, on the video encoder's stand-in, whose estimation time
/// is a fixed figure.
class MotionSmoothing : public testing::Test {
protected:
    void SetUp() override {
        for (const char* pchLibrary : {"nvapi/nvEncodeAPI64.so", "nvapi/nvofapi64.so"}) {
            m_libraries.push_back(
                os::CLibrary::Load(support::BuildPath("testbin/vendor/") + pchLibrary));
            ASSERT_TRUE(m_libraries.back()) << pchLibrary;
        }
        m_control = CVendorControl::Open();
        ASSERT_TRUE(m_control && m_pDevice);
        ASSERT_TRUE(m_renderer.Init(*m_pDevice, m_pDevice->GetImmediateContext(), nullptr,
                                    &m_shaders, true));
        m_smoothing.SetAvailable(true);
        m_smoothing.GetVectors().SetEngine(MotionEstimationAPI_VideoEncoder);
    }

    void TearDown() override {
        m_smoothing.Release();
        (*m_control)->unFailingEngines = 0;
    }

    support::CPrivateFolders m_folders; ///< First: the devices and the control block live there.
    support::CLogCapture m_log;
    std::vector<std::optional<os::CLibrary>> m_libraries;
    std::optional<CVendorControl> m_control;
    gpu::CRef<gpu::IDevice> m_pDevice = gpu::CreateDevice();
    support::CRuntimeShaders m_shaders;
    CD3D11VRRenderer m_renderer;
    CMotionSmoothing m_smoothing;
};

TEST_F(MotionSmoothing, ATooSlowEngineStepsItsSizeDownAndFinallyTurnsSmoothingOff) {
    CMotionVectors& vectors = m_smoothing.GetVectors();
    ASSERT_TRUE(m_smoothing.BeginFrame(m_renderer, true));
    m_smoothing.AfterFailedPairing(1.0f / 90);
    EXPECT_TRUE(vectors.IsCreated()) << "fast enough for 90 Hz";

    // 2 ms an estimation leaves nothing of a 3 ms frame.
    for (const auto& [unWidth, unHeight] : {std::pair{640u, 720u}, std::pair{512u, 576u}}) {
        m_smoothing.AfterFailedPairing(0.003f);
        EXPECT_FALSE(vectors.IsCreated());
        EXPECT_EQ(vectors.GetInputWidth(), unWidth);
        EXPECT_EQ(vectors.GetInputHeight(), unHeight);
        ASSERT_TRUE(m_smoothing.BeginFrame(m_renderer, true)) << "made again at the new size";
        EXPECT_EQ(vectors.GetGridWidth(), unWidth / 8);
    }
    m_smoothing.AfterFailedPairing(0.003f);
    EXPECT_TRUE(
        m_log.Contains("Shutting down motion estimation system due to poor hardware performance!"));
    EXPECT_FALSE(m_smoothing.IsAvailable());
    EXPECT_FALSE(m_smoothing.BeginFrame(m_renderer, true));
}

TEST_F(MotionSmoothing, FramesThatStopAskingReleaseTheVectors) {
    ASSERT_TRUE(m_smoothing.BeginFrame(m_renderer, true));
    EXPECT_FALSE(m_smoothing.BeginFrame(m_renderer, false));
    EXPECT_FALSE(m_smoothing.GetVectors().IsCreated());
    EXPECT_TRUE(m_smoothing.BeginFrame(m_renderer, true));
}

TEST_F(MotionSmoothing, AnEngineThatFailsToStartTurnsSmoothingOff) {
    (*m_control)->unFailingEngines = 2;
    EXPECT_FALSE(m_smoothing.BeginFrame(m_renderer, true));
    EXPECT_TRUE(m_log.Contains("Failed to initialize NvEncode subsystem!"));
    EXPECT_TRUE(m_log.Contains("Failed to initialize motion estimation system!"));
    EXPECT_FALSE(m_smoothing.IsAvailable());
    EXPECT_FALSE(m_smoothing.GetVectors().IsCreated());
}

TEST_F(MotionSmoothing, OpticalFlowThatFailsToStartFallsBackToTheVideoEncoder) {
    (*m_control)->unFailingEngines = 1;
    m_smoothing.GetVectors().SetEngine(MotionEstimationAPI_OpticalFlow);
    EXPECT_TRUE(m_smoothing.BeginFrame(m_renderer, true));
    EXPECT_EQ(m_smoothing.GetVectors().GetEngine(), MotionEstimationAPI_VideoEncoder);
    EXPECT_EQ(m_smoothing.GetVectors().GetGridWidth(), 2 * ((1280 + 15) / 16));
}

} // namespace
