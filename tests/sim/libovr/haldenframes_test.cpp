#include "haldeneyes.h"

#include <cmath>
#include <functional>

namespace {

/// A running session with a committed swap chain for each eye on a device of the test's own.
class HaldenFrames : public CHaldenEyes {
protected:
    void SetUp() override {
        CHaldenEyes::SetUp();
        StartWithEyes(EyeChainDesc(OvrFormat_R8G8B8A8_Unorm_Srgb, 64, 32));
        if (HasFatalFailure())
            return;
        for (OvrTextureSwapChain_t chain : m_eyes)
            ASSERT_EQ(m_pApi->ovr_CommitTextureSwapChain(m_session, chain), OvrSuccess);
    }

    OvrTextureSwapChain_t MakeChain(int32_t nFormat, uint32_t unMiscFlags) {
        return CreateChain(EyeChainDesc(nFormat, 64, 32, unMiscFlags));
    }

    /// The result of asking for a small plain chain, which goes to `pChain` where one is given.
    OvrResult_t MakeChainResult(OvrTextureSwapChain_t* pChain = nullptr) {
        const OvrTextureSwapChainDesc_t desc{.nType = OvrTexture_2D,
                                             .nFormat = OvrFormat_R8G8B8A8_Unorm,
                                             .nArraySize = 1,
                                             .nWidth = 8,
                                             .nHeight = 8,
                                             .nMipLevels = 1,
                                             .nSampleCount = 1};
        OvrTextureSwapChain_t chain = nullptr;
        const OvrResult_t nResult =
            m_pApi->ovr_CreateTextureSwapChainDX(m_session, m_pDevice.Get(), &desc, &chain);
        if (pChain)
            *pChain = chain;
        return nResult;
    }

    OvrLayerEyeFovDepth_t EyeLayer() const {
        OvrLayerEyeFovDepth_t layer{};
        layer.header = {OvrLayerType_EyeFov, OvrLayerFlag_TextureOriginAtBottomLeft};
        for (int32_t nEye = 0; nEye < OvrEye_Count; ++nEye) {
            layer.colorTexture[nEye] = m_eyes[nEye];
            layer.viewport[nEye] = {0, 0, 64, 32};
            layer.fov[nEye] = {1, 0.8f, 1, 1};
            layer.renderPose[nEye] = {{0, 0, 0, 1}, {nEye ? 0.03f : -0.03f, 1.7f, 0}};
        }
        return layer;
    }

    /// One frame through the vendor's loop.
    OvrResult_t RunFrame(int64_t nFrameIndex) {
        if (const OvrResult_t nResult = m_pApi->ovr_WaitToBeginFrame(m_session, nFrameIndex))
            return nResult;
        if (const OvrResult_t nResult = m_pApi->ovr_BeginFrame(m_session, nFrameIndex))
            return nResult;
        const OvrLayerEyeFovDepth_t layer = EyeLayer();
        const OvrLayerHeader_t* pLayer = &layer.header;
        return m_pApi->ovr_EndFrame(m_session, nFrameIndex, nullptr, &pLayer, 1);
    }
};

TEST_F(HaldenFrames, SwapChainsHandOutSharedImagesAndTurnOnCommit) {
    int32_t nLength = 0;
    ASSERT_EQ(m_pApi->ovr_GetTextureSwapChainLength(m_session, m_eyes[0], &nLength), OvrSuccess);
    EXPECT_EQ(nLength, 3);
    int32_t nIndex = -1;
    ASSERT_EQ(m_pApi->ovr_GetTextureSwapChainCurrentIndex(m_session, m_eyes[0], &nIndex),
              OvrSuccess);
    EXPECT_EQ(nIndex, 1) << "committed once";

    gpu::ITexture* pImage = nullptr;
    ASSERT_EQ(m_pApi->ovr_GetTextureSwapChainBufferDX(m_session, m_eyes[0], 2, &pImage),
              OvrSuccess);
    const gpu::CRef<gpu::ITexture> image(pImage);
    pImage->Release();
    EXPECT_NE(image->GetSharedHandle(), 0u);
    EXPECT_EQ(image->GetDesc().unWidth, 64u);
    EXPECT_EQ(image->GetDesc().eFormat, gpu::EFormat::R8G8B8A8_UNorm_sRGB);
    EXPECT_EQ(m_pApi->ovr_GetTextureSwapChainBufferDX(m_session, m_eyes[0], 3, &pImage),
              HaldenError_InvalidArgument);

    const OvrTextureSwapChain_t typeless =
        MakeChain(OvrFormat_B8G8R8A8_Unorm_Srgb, OvrTextureMisc_DX_Typeless);
    ASSERT_EQ(m_pApi->ovr_GetTextureSwapChainBufferDX(m_session, typeless, 0, &pImage), OvrSuccess);
    EXPECT_EQ(pImage->GetDesc().eFormat, gpu::EFormat::B8G8R8A8_Typeless);
    pImage->Release();
    Control([](const HaldenControl_t& control) { EXPECT_EQ(control.nLiveSwapChains, 3); });
    m_pApi->ovr_DestroyTextureSwapChain(m_session, typeless);
    EXPECT_EQ(m_pApi->ovr_GetTextureSwapChainLength(m_session, typeless, &nLength),
              HaldenError_UnknownSwapChain);
    Control([](const HaldenControl_t& control) { EXPECT_EQ(control.nLiveSwapChains, 2); });
    m_pApi->ovr_Destroy(m_session);
    Control([](const HaldenControl_t& control) { EXPECT_EQ(control.nLiveSwapChains, 0); });

    // A runtime that shuts down ends the sessions that are left, with their chains.
    m_session = Start();
    MakeChain(OvrFormat_R8G8B8A8_Unorm, 0);
    m_pApi->ovr_Shutdown();
    Control([](const HaldenControl_t& control) { EXPECT_EQ(control.nLiveSwapChains, 0); });
}

TEST_F(HaldenFrames, FramesReachTheCompositorWithTheirLayers) {
    for (int64_t nFrame = 0; nFrame < 3; ++nFrame)
        ASSERT_EQ(RunFrame(nFrame), OvrSuccess);
    Control([](const HaldenControl_t& control) {
        ASSERT_EQ(control.frames.unCount, 3u);
        for (uint32_t unFrame = 0; unFrame < 3; ++unFrame)
            EXPECT_EQ(control.frames.Find(unFrame)->nFrameIndex, unFrame);
        const HaldenSeenFrame_t& last = *control.frames.Find(2);
        ASSERT_EQ(last.unLayerCount, 1u);
        EXPECT_EQ(last.layers[0].unFlags, OvrLayerFlag_TextureOriginAtBottomLeft);
        EXPECT_EQ(last.layers[0].viewport[1].nWidth, 64);
        EXPECT_FLOAT_EQ(last.layers[0].fov[1].flDownTan, 0.8f);
        EXPECT_FLOAT_EQ(last.layers[0].renderPose[1].position.x, 0.03f);
    });

    // A layer whose chain has nothing committed is refused, and nothing reaches the panel.
    const OvrTextureSwapChain_t fresh = MakeChain(OvrFormat_R8G8B8A8_Unorm, 0);
    OvrLayerEyeFovDepth_t layer = EyeLayer();
    layer.colorTexture[1] = fresh;
    const OvrLayerHeader_t* pLayer = &layer.header;
    EXPECT_EQ(m_pApi->ovr_EndFrame(m_session, 3, nullptr, &pLayer, 1),
              HaldenError_UnknownSwapChain);
    Control([](const HaldenControl_t& control) { EXPECT_EQ(control.frames.unCount, 3u); });
}

TEST_F(HaldenFrames, PredictedTimesStepByTheFramesVsyncs) {
    const double dPeriod = 1.0 / 90;
    for (const bool bHalfRate : {false, true}) {
        SCOPED_TRACE(bHalfRate);
        Control([&](HaldenControl_t& control) { control.bHalfRate = bHalfRate; });
        const int64_t nFirst = bHalfRate ? 10 : 0;
        double dPrevious = 0;
        for (int64_t nFrame = nFirst; nFrame < nFirst + 4; ++nFrame) {
            ASSERT_EQ(RunFrame(nFrame), OvrSuccess);
            const double dPredicted = m_pApi->ovr_GetPredictedDisplayTime(m_session, nFrame);
            if (dPrevious > 0) {
                EXPECT_GE(std::round((dPredicted - dPrevious) / dPeriod), bHalfRate ? 2 : 1);
            }
            dPrevious = dPredicted;
        }
    }
}

TEST_F(HaldenFrames, PerformanceRecordsComeNewestFirstAndOnce) {
    Control([](HaldenControl_t& control) { control.bMotionReprojection = 1; });
    for (int64_t nFrame = 0; nFrame < 2; ++nFrame)
        ASSERT_EQ(RunFrame(nFrame), OvrSuccess);
    OvrPerfStats_t stats{};
    ASSERT_EQ(m_pApi->ovr_GetPerfStats(m_session, &stats), OvrSuccess);
    ASSERT_EQ(stats.nFrameStatsCount, 2);
    EXPECT_TRUE(stats.frameStats[0].bMotionReprojectionActive);
    EXPECT_GE(stats.frameStats[0].flAppQueueAheadTime, 0);
    ASSERT_EQ(m_pApi->ovr_GetPerfStats(m_session, &stats), OvrSuccess);
    EXPECT_EQ(stats.nFrameStatsCount, 0);
}

/// Each call that a test can make fail, with the result it is given and how it is reached.
struct CommandedFailure_t {
    EHaldenCall eCall;
    OvrResult_t nResult;
    std::function<OvrResult_t(const LibOvrApi_t&, OvrSession_t, OvrTextureSwapChain_t)> call;
};

const CommandedFailure_t k_commandedFailures[] = {
    {EHaldenCall::Initialize, OvrError_LibVersion,
     [](auto& api, auto, auto) {
         const OvrInitParams_t params{};
         return api.ovr_Initialize(&params);
     }},
    {EHaldenCall::Create, OvrError_NoHmd,
     [](auto& api, auto, auto) {
         OvrSession_t session = nullptr;
         return api.ovr_Create(&session, nullptr);
     }},
    {EHaldenCall::Create, HaldenError_ServiceNotRunning,
     [](auto& api, auto, auto) {
         OvrSession_t session = nullptr;
         return api.ovr_Create(&session, nullptr);
     }},
    {EHaldenCall::SetTrackingOriginType, HaldenError_Failed,
     [](auto& api, auto session, auto) { return api.ovr_SetTrackingOriginType(session, 1); }},
    {EHaldenCall::GetSessionStatus, OvrError_DisplayLost,
     [](auto& api, auto session, auto) {
         OvrSessionStatus_t status{};
         return api.ovr_GetSessionStatus(session, &status);
     }},
    {EHaldenCall::GetInputState, HaldenError_Failed,
     [](auto& api, auto session, auto) {
         OvrInputState_t state{};
         return api.ovr_GetInputState(session, OvrControllerType_LTouch, &state);
     }},
    {EHaldenCall::SetControllerVibration, HaldenError_Failed,
     [](auto& api, auto session, auto) {
         return api.ovr_SetControllerVibration(session, OvrControllerType_LTouch, 1, 1);
     }},
    {EHaldenCall::GetBoundaryGeometry, HaldenError_Failed,
     [](auto& api, auto session, auto) {
         int32_t nCount = 0;
         return api.ovr_GetBoundaryGeometry(session, OvrBoundary_PlayArea, nullptr, &nCount);
     }},
    {EHaldenCall::GetBoundaryDimensions, HaldenError_Failed,
     [](auto& api, auto session, auto) {
         OvrVector3f_t dimensions{};
         return api.ovr_GetBoundaryDimensions(session, OvrBoundary_Outer, &dimensions);
     }},
    {EHaldenCall::GetBoundaryVisible, HaldenError_Failed,
     [](auto& api, auto session, auto) {
         bool bVisible = false;
         return api.ovr_GetBoundaryVisible(session, &bVisible);
     }},
    {EHaldenCall::GetFovStencil, HaldenError_Failed,
     [](auto& api, auto session, auto) {
         const OvrFovStencilDesc_t desc{OvrFovStencil_HiddenArea, 0, 0, {1, 1, 1, 1}, {0, 0, 0, 1}};
         OvrFovStencilMeshBuffer_t mesh{};
         return api.ovr_GetFovStencil(session, &desc, &mesh);
     }},
    {EHaldenCall::GetAudioDeviceOut, HaldenError_Failed,
     [](auto& api, auto, auto) {
         wchar_t id[k_unOvrAudioIdLength];
         return api.ovr_GetAudioDeviceOutGuidStr(id);
     }},
    {EHaldenCall::GetAudioDeviceIn, HaldenError_Failed,
     [](auto& api, auto, auto) {
         wchar_t id[k_unOvrAudioIdLength];
         return api.ovr_GetAudioDeviceInGuidStr(id);
     }},
    {EHaldenCall::GetTextureSwapChainLength, HaldenError_Failed,
     [](auto& api, auto session, auto chain) {
         int32_t nLength = 0;
         return api.ovr_GetTextureSwapChainLength(session, chain, &nLength);
     }},
    {EHaldenCall::GetTextureSwapChainCurrentIndex, HaldenError_Failed,
     [](auto& api, auto session, auto chain) {
         int32_t nIndex = 0;
         return api.ovr_GetTextureSwapChainCurrentIndex(session, chain, &nIndex);
     }},
    {EHaldenCall::GetTextureSwapChainDesc, HaldenError_Failed,
     [](auto& api, auto session, auto chain) {
         OvrTextureSwapChainDesc_t desc{};
         return api.ovr_GetTextureSwapChainDesc(session, chain, &desc);
     }},
    {EHaldenCall::GetTextureSwapChainBuffer, HaldenError_Failed,
     [](auto& api, auto session, auto chain) {
         gpu::ITexture* pImage = nullptr;
         const OvrResult_t nResult =
             api.ovr_GetTextureSwapChainBufferDX(session, chain, 0, &pImage);
         // The image comes with a reference of the caller's own.
         if (pImage)
             pImage->Release();
         return nResult;
     }},
    {EHaldenCall::CommitTextureSwapChain, HaldenError_Failed,
     [](auto& api, auto session, auto chain) {
         return api.ovr_CommitTextureSwapChain(session, chain);
     }},
    {EHaldenCall::WaitToBeginFrame, OvrError_InvalidSession,
     [](auto& api, auto session, auto) { return api.ovr_WaitToBeginFrame(session, 0); }},
    {EHaldenCall::WaitToBeginFrame, OvrError_DisplayLost,
     [](auto& api, auto session, auto) { return api.ovr_WaitToBeginFrame(session, 0); }},
    {EHaldenCall::BeginFrame, HaldenError_Failed,
     [](auto& api, auto session, auto) { return api.ovr_BeginFrame(session, 0); }},
    {EHaldenCall::EndFrame, OvrError_DisplayLost,
     [](auto& api, auto session, auto) {
         return api.ovr_EndFrame(session, 0, nullptr, nullptr, 0);
     }},
    {EHaldenCall::GetPerfStats, HaldenError_Failed,
     [](auto& api, auto session, auto) {
         OvrPerfStats_t stats{};
         return api.ovr_GetPerfStats(session, &stats);
     }},
};

TEST_F(HaldenFrames, EachCommandedFailureComesWithItsTextAndEndsWhenCleared) {
    for (const CommandedFailure_t& failure : k_commandedFailures) {
        SCOPED_TRACE(static_cast<uint32_t>(failure.eCall));
        const std::string sText = "failing as asked " + std::to_string(failure.nResult);
        Control([&](HaldenControl_t& control) {
            HaldenFailure_t& entry = control.Failure(failure.eCall);
            entry.nResult = failure.nResult;
            HaldenControl_t::Copy(entry.achErrorText, sText);
        });
        EXPECT_EQ(failure.call(*m_pApi, m_session, m_eyes[0]), failure.nResult);
        EXPECT_EQ(LastErrorText(), sText);

        Control([&](HaldenControl_t& control) { control.Failure(failure.eCall) = {}; });
        EXPECT_FALSE(OvrFailed(failure.call(*m_pApi, m_session, m_eyes[0])));
    }
}

TEST_F(HaldenFrames, ASwapChainFailsToBeMadeAsCommanded) {
    Control([](HaldenControl_t& control) {
        control.Failure(EHaldenCall::CreateTextureSwapChain).nResult = OvrError_DisplayLost;
    });
    OvrTextureSwapChain_t chain = nullptr;
    EXPECT_EQ(MakeChainResult(&chain), OvrError_DisplayLost);
    EXPECT_EQ(chain, nullptr);
    Control([](const HaldenControl_t& control) { EXPECT_EQ(control.nLiveSwapChains, 2); });
}

} // namespace

namespace {

TEST_F(HaldenFrames, ALostDisplayStaysLostForTheSessionsThatSawIt) {
    ASSERT_EQ(RunFrame(0), OvrSuccess);
    Control([](HaldenControl_t& control) { control.sessionStatus.bDisplayLost = true; });
    OvrSessionStatus_t status{};
    ASSERT_EQ(m_pApi->ovr_GetSessionStatus(m_session, &status), OvrSuccess);
    EXPECT_TRUE(status.bDisplayLost);
    EXPECT_EQ(m_pApi->ovr_WaitToBeginFrame(m_session, 1), OvrError_DisplayLost);
    EXPECT_EQ(MakeChainResult(), OvrError_DisplayLost);

    // The display comes back, but only for a new session.
    Control([](HaldenControl_t& control) { control.sessionStatus.bDisplayLost = false; });
    ASSERT_EQ(m_pApi->ovr_GetSessionStatus(m_session, &status), OvrSuccess);
    EXPECT_TRUE(status.bDisplayLost);
    EXPECT_EQ(RunFrame(1), OvrError_DisplayLost);

    m_pApi->ovr_Destroy(m_session);
    ASSERT_EQ(m_pApi->ovr_Create(&m_session, nullptr), OvrSuccess);
    ASSERT_EQ(m_pApi->ovr_GetSessionStatus(m_session, &status), OvrSuccess);
    EXPECT_FALSE(status.bDisplayLost);
    EXPECT_EQ(MakeChainResult(), OvrSuccess);
}

} // namespace
