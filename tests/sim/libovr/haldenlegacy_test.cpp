#include "haldenstandin.h"

#include "gpu/device.h"
#include "outside/libovrlegacy.h"

namespace {

using HaldenLegacyRuntime = CHaldenStandIn<LegacyOvrApi_t>;

TEST_F(HaldenLegacyRuntime, DescribesTheHeadsetAndItsCameraInItsOwnRecords) {
    Control([](HaldenControl_t& control) {
        control.hmdDesc.nType = OvrHmd_DK2;
        // The first frustum number is the horizontal field of view that the descriptor must give
        // back as 1.3. The pose is the orientation, with w last, then the position, so the camera
        // stands at z = -1.
        control.tracking.trackers[0] = {{1.3f, 0.9f, 0.4f, 2.5f},
                                        OvrTracker_Connected | OvrTracker_PoseTracked,
                                        {{0, 0, 0, 1}, {0, 1, -1}}};
        control.tracking.unTrackerCount = 1;
    });
    const OvrSession_t session = Start();
    const OvrLegacyHmdDesc_t desc = m_pApi->ovr_GetHmdDesc(session);
    EXPECT_EQ(desc.nType, OvrHmd_DK2);
    EXPECT_STREQ(desc.achSerialNumber, "HS0000000001");
    EXPECT_FLOAT_EQ(desc.flCameraFrustumHFovInRadians, 1.3f);
    EXPECT_EQ(desc.unTrackingCaps, 0x70u);
    EXPECT_EQ(desc.resolution.nWidth, 2160);

    // The mask goes in here and must turn up unchanged in the control block.
    EXPECT_EQ(m_pApi->ovr_ConfigureTracking(session, 0x70, 0), OvrSuccess);
    Control(
        [](const HaldenControl_t& control) { EXPECT_EQ(control.unConfiguredTrackingCaps, 0x70u); });
    OvrLegacyTrackingState_t state = m_pApi->ovr_GetTrackingState(session, 0, false);
    EXPECT_EQ(state.unStatusFlags, OvrLegacyStatus_OrientationTracked |
                                       OvrLegacyStatus_PositionTracked |
                                       OvrLegacyStatus_CameraPoseTracked);
    EXPECT_FLOAT_EQ(state.cameraPose.position.z, -1);

    // The tracker count stays at 1, so the camera bit can only go away because of the tracker's
    // own flags.
    Control([](HaldenControl_t& control) { control.tracking.trackers[0].unFlags = 0; });
    state = m_pApi->ovr_GetTrackingState(session, 0, false);
    EXPECT_FALSE(state.unStatusFlags & OvrLegacyStatus_CameraPoseTracked);

    const OvrLegacyEyeRenderDesc_t eye =
        m_pApi->ovr_GetRenderDesc(session, OvrEye_Right, desc.defaultEyeFov[OvrEye_Right]);
    EXPECT_FLOAT_EQ(eye.hmdToEyeViewOffset.x, 0.032f);
    // The eyes lie side by side on a panel 2160 wide, so the right one begins at 2160 / 2 = 1080.
    EXPECT_EQ(eye.distortedViewport.nX, 1080);
}

TEST_F(HaldenLegacyRuntime, SubmittedFramesNeedItsOwnTextureSets) {
    const gpu::CRef<gpu::IDevice> pDevice = gpu::CreateDevice();
    ASSERT_TRUE(pDevice);
    const OvrSession_t session = Start();
    const gpu::TextureDesc_t desc{.unWidth = 32,
                                  .unHeight = 16,
                                  .eFormat = gpu::EFormat::R8G8B8A8_UNorm_sRGB,
                                  .unBindFlags = gpu::Bind_RenderTarget | gpu::Bind_ShaderResource};
    std::array<OvrSwapTextureSet_t*, OvrEye_Count> sets{};
    for (OvrSwapTextureSet_t*& pSet : sets) {
        ASSERT_EQ(m_pApi->ovr_CreateSwapTextureSetD3D11(session, pDevice.Get(), &desc,
                                                        OvrLegacySwapTextureSet_Typeless, &pSet),
                  OvrSuccess);
        ASSERT_EQ(pSet->nTextureCount, 3);
        EXPECT_NE(pSet->ppTextures[2]->GetSharedHandle(), 0u);
        // The typeless flag wins over the sRGB format in the description.
        EXPECT_EQ(pSet->ppTextures[0]->GetDesc().eFormat, gpu::EFormat::R8G8B8A8_Typeless);
    }

    OvrLegacyLayerEyeFov_t layer{};
    layer.header = {OvrLayerType_EyeFov, OvrLayerFlag_TextureOriginAtBottomLeft};
    for (int32_t nEye = 0; nEye < OvrEye_Count; ++nEye) {
        layer.colorTexture[nEye] = sets[nEye];
        layer.viewport[nEye] = {0, 0, 32, 16};
    }
    // In this API the application itself picks the current image by writing the index. With three
    // images, 2 is the highest that passes.
    sets[1]->nCurrentIndex = 2;
    const OvrLegacyLayerHeader_t* pLayer = &layer.header;
    EXPECT_EQ(m_pApi->ovr_SubmitFrame(session, 0, nullptr, &pLayer, 1), OvrSuccess);
    Control([](const HaldenControl_t& control) {
        ASSERT_EQ(control.frames.unCount, 1u);
        EXPECT_EQ(control.frames.Find(0)->layers[0].unFlags,
                  OvrLayerFlag_TextureOriginAtBottomLeft);
        EXPECT_EQ(control.nLiveSwapChains, 2);
    });

    // One past the last image, so the frame must be refused.
    sets[1]->nCurrentIndex = 3;
    EXPECT_EQ(m_pApi->ovr_SubmitFrame(session, 0, nullptr, &pLayer, 1),
              HaldenError_InvalidArgument);
    // A valid index again, so that the next refusal can only come from the destroyed set, which
    // the layer still names.
    sets[1]->nCurrentIndex = 0;
    m_pApi->ovr_DestroySwapTextureSet(session, sets[1]);
    EXPECT_EQ(m_pApi->ovr_SubmitFrame(session, 0, nullptr, &pLayer, 1),
              HaldenError_InvalidArgument);
    Control([](const HaldenControl_t& control) {
        // Still the one good frame: neither refused submit may leave a record.
        EXPECT_EQ(control.frames.unCount, 1u);
        EXPECT_EQ(control.nLiveSwapChains, 1);
    });
}

} // namespace
