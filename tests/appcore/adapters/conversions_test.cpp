#include "appcore/adapters/recordinglatest.h"
#include "tandril/legacy/chaperone.h"
#include "tandril/legacy/hmd.h"
#include "tandril/legacy/input.h"
#include "tandril/legacy/overlay.h"
#include "tandril/legacy/overlayview.h"
#include "tandril/legacy/quarnprivate.h"
#include "tandril/legacy/rendermodels.h"
#include "tandril/legacy/scenemixer.h"
#include "tandril/legacy/system.h"
#include "tandril/legacy/trackedcamera.h"
#include "vrcommon/math/matrix34.h"

#include <cmath>
#include <cstring>

using namespace testing;
using namespace vr;

namespace {

using Conversions = RecordingLatest;

TEST_F(Conversions, EventsArriveInTheirEarlierLayouts) {
    bool bPending = true;
    ON(IVRSystem, PollNextEvent, [&](VREvent_t* pEvent, uint32_t unSize) {
        const float data[] = {1.5f, 2, 3, 4, 5};
        *pEvent = {EVREventType(200), 3, 0.25f, {}};
        std::memcpy(&pEvent->data, data, sizeof(data));
        return bPending && unSize == sizeof(VREvent_t);
    });
    VREvent_010_t event{};
    ASSERT_TRUE(VERSION(IVRSystem_005).PollNextEvent(&event));
    EXPECT_THAT(std::tuple(event.eType, event.unDeviceIndex, event.flAgeSeconds),
                FieldsAre(200, 3, 0.25f));
    EXPECT_THAT((std::bit_cast<std::array<float, 4>>(event.data)), ElementsAre(1.5f, 2, 3, 4));

    VREvent_002_t first{.unZero = 9};
    ASSERT_TRUE(VERSION(IHmd_006).PollNextEvent(&first));
    EXPECT_THAT(first, FieldsAre(200, 3, 0, 1.5f));
    bPending = false;
    first.unZero = 9;
    EXPECT_FALSE(VERSION(IVRSystem_001).PollNextEvent(&first));
    EXPECT_EQ(first.unZero, 9u);
}

TEST_F(Conversions, TheHeadIsPredictedForTheNextPhotonsEvenWithoutAFrequency) {
    float flFrequency = 100, flPredicted = 0;
    ON(IVRSystem, IsTrackedDeviceConnected, [](auto) { return true; });
    ON(IVRSystem, GetTimeSinceLastVsync, [](float* pflSeconds, auto) {
        *pflSeconds = 0.004f;
        return true;
    });
    ON(IVRSystem, GetFloatTrackedDeviceProperty, [&](auto, auto eProperty, auto) {
        return eProperty == Prop_DisplayFrequency_Float ? flFrequency : 0.02f;
    });
    ON(IVRSystem, GetEyeToHeadTransform, [](EVREye eEye) {
        return Matrix34_FromTranslation({{eEye == Eye_Left ? -0.03f : 0.03f, 0, 0}});
    });
    ON(IVRSystem, GetDeviceToAbsoluteTrackingPose,
       [&](auto, float flSeconds, TrackedDevicePose_t* pPose, auto) {
           flPredicted = flSeconds;
           pPose->xfDeviceToAbsoluteTracking =
               Matrix34_FromTranslation({{1, 2, 0}}) * Matrix34_FromYaw(M_PI);
           pPose->bPoseIsValid = true;
       });

    HmdMatrix44_t left, right;
    ASSERT_TRUE(VERSION(IHmd_001).GetEyeMatrices(0, &left, &right, nullptr));
    EXPECT_FLOAT_EQ(flPredicted, 0.026f);
    EXPECT_NEAR(left.m[0][3], 1.03f, 1e-5);
    EXPECT_NEAR(right.m[0][3], 0.97f, 1e-5);
    flFrequency = 0;
    ASSERT_TRUE(VERSION(IHmd_005).GetCurrentHeadPose(nullptr));
    EXPECT_FLOAT_EQ(flPredicted, 0.02f);
}

TEST_F(Conversions, OnlyFilledTimingRecordsAreNarrowedAtTheCallersStride) {
    constexpr uint32_t k_unWords = 6; // A record that ends with its flags.
    std::array<uint32_t, 64> words{k_unWords * sizeof(uint32_t)};
    words[5] = 0x350, words[11] = 0x125, words[17] = 0xF0F;
    auto* pRecords = reinterpret_cast<FrameTiming_t*>(words.data());
    auto expected = words;

    EXPECT_FALSE(VERSION(ISceneMixer_026).CopyFrameTimingRecord(pRecords, 0));
    EXPECT_EQ(words, expected);
    ON(ISceneMixer, CopyFrameTimingRecords, [](auto, auto) { return 2u; });
    EXPECT_TRUE(VERSION(ISceneMixer_017).CopyFrameTimingRecords(pRecords, 3));
    expected[5] = 0xF0, expected[11] = 0x65;
    EXPECT_EQ(words, expected);
}

TEST_F(Conversions, FrameTimingReachesEveryEarlierRecord) {
    EXPECT_EQ(VERSION(ISceneMixer_003).CopyFrameTimingRecord(0).unFrameIndex, 0u);
    ON(ISceneMixer, CopyFrameTimingRecord, [](FrameTiming_t* pTiming, uint32_t unFramesAgo) {
        *pTiming = {.unSize = pTiming->unSize,
                    .unFrameIndex = 50 - unFramesAgo,
                    .unNumDroppedFrames = 2,
                    .unReprojectionFlags = 0xF0F,
                    .flSystemTimeInSeconds = 100,
                    .flPreSubmitGpuMs = 1,
                    .flPostSubmitGpuMs = 2,
                    .flNewPosesReadyMs = 500,
                    .flCompositorRenderStartMs = 7};
        return true;
    });

    FrameTiming_016_t cut{.unSize = 16, .unReprojectionFlags = 99};
    ASSERT_TRUE(VERSION(ISceneMixer_016).CopyFrameTimingRecord(&cut, 1));
    EXPECT_THAT(
        std::tuple(cut.unSize, cut.unFrameIndex, cut.unNumDroppedFrames, cut.unReprojectionFlags),
        FieldsAre(16, 49, 2, 99));
    cut.unSize = 4;
    EXPECT_FALSE(VERSION(ISceneMixer_016).CopyFrameTimingRecord(&cut, 0));

    FrameTiming_015_t summed{.unSize = 400, .nUnused = 0};
    ASSERT_TRUE(VERSION(ISceneMixer_011).CopyFrameTimingRecord(&summed, 0));
    EXPECT_THAT(std::tuple(summed.flSceneRenderGpuMs, summed.times.flCompositorRenderStartMs,
                           summed.nUnused, summed.unReprojectionFlags),
                FieldsAre(3, 7, -1, 0xCF));

    const FrameTiming_004_t first = VERSION(ISceneMixer_003).CopyFrameTimingRecord(0);
    EXPECT_THAT(std::tuple(first.flFrameStartSeconds, first.flVsyncMs, first.unFrameIndex),
                FieldsAre(100.5, -500, 50));
}

TEST_F(Conversions, EarlyOpenGLBoundsAreFlippedAndASecondSubmitIsForgiven) {
    Texture_t texture{};
    VRTextureBounds_t bounds{};
    ON(ISceneMixer, Submit,
       [&](auto, const Texture_t* pTexture, const VRTextureBounds_t* pBounds, auto) {
           texture = *pTexture, bounds = *pBounds;
           return SceneMixerError_AlreadySubmitted;
       });
    const VRTextureBounds_t given{0, 0.25f, 1, 0.75f};
    VERSION(ISceneMixer_003).SetGraphicsApi(k_nGraphicsApi_OpenGL);
    EXPECT_EQ(VERSION(ISceneMixer_006).Submit(Eye_Left, &bounds, &given), SceneMixerError_None);
    EXPECT_THAT(texture, FieldsAre(&bounds, TextureType_OpenGL, ColorSpace_Auto));
    EXPECT_THAT(bounds, FieldsAre(0, 0.75f, 1, 0.25f));
    EXPECT_EQ(VERSION(ISceneMixer_018).Submit(Eye_Left, &texture, &given),
              SceneMixerError_AlreadySubmitted);
}

TEST_F(Conversions, TheCompositorsOwnOverlayIsMadeOnceAndPlacedByItsSettings) {
    int nCreated = 0;
    HmdMatrix34_t transform{};
    VRTextureBounds_t bounds{};
    EColorSpace eColorSpace{};
    ON(IVROverlay, CreateOverlay, [&](auto, auto, VROverlayHandle_t* pulOverlay) {
        *pulOverlay = 7;
        return ++nCreated == 1 ? VROverlayError_RequestFailed : VROverlayError_None;
    });
    ON(IVROverlay, SetOverlayTransformAbsolute, [&](auto, auto, auto pTransform) {
        transform = *pTransform;
        return VROverlayError_None;
    });
    ON(IVROverlay, SetOverlayTextureBounds, [&](auto, auto pBounds) {
        bounds = *pBounds;
        return VROverlayError_None;
    });
    ON(IVROverlay, SetOverlayTextureColorSpace, [&](auto, auto eSpace) {
        eColorSpace = eSpace;
        return VROverlayError_None;
    });

    auto& mixer = VERSION(ISceneMixer_004);
    const OverlaySettings004_t settings = mixer.GetOverlayDefaults();
    EXPECT_EQ(mixer.SetOverlayFromFile("a.png", &settings), VROverlayError_RequestFailed);
    EXPECT_THAT(s_calls, IsEmpty());
    mixer.SetGamma(2.2f);
    EXPECT_EQ(mixer.SetOverlayFromFile("a.png", &settings), VROverlayError_None);
    VERSION(ISceneMixer_005).ClearOverlay();
    EXPECT_EQ(nCreated, 2);
    EXPECT_THAT(Matrix34_GetTranslation(transform).v, ElementsAre(0, 0, -1.25f));
    EXPECT_THAT(bounds, FieldsAre(0, 1, 1, 0));
    EXPECT_EQ(eColorSpace, ColorSpace_Gamma);
}

TEST_F(Conversions, AnAbsoluteTransformSetsThePitchOfTheCurve) {
    const HmdMatrix34_t tilted = AxisAngleToMatrix34({{1, 0, 0}}, 0.5f);
    float flPitch = 9;
    ON(IVRSystem, GetSeatedZeroPoseToStandingAbsoluteTrackingPose, [&] { return tilted; });
    ON(IVROverlay, SetOverlayCurvatureExtra, [&](auto, float flValue) {
        flPitch = flValue;
        return VROverlayError_None;
    });
    const std::tuple<ETrackingUniverseOrigin, HmdMatrix34_t, float> cases[] = {
        {TrackingUniverseStanding, tilted * Matrix34_FromScale({{2, 2, 2}}), -0.5f},
        {TrackingUniverseSeated, tilted, -1},
        {TrackingUniverseStanding, Matrix34_FromScale({{1, 1, 0}}), 0},
    };
    for (const auto& [eOrigin, transform, flExpected] : cases) {
        VERSION(IVROverlay_025).SetOverlayTransformAbsolute(1, eOrigin, &transform);
        EXPECT_NEAR(flPitch, flExpected, 1e-5);
    }
}

TEST_F(Conversions, OverlayFlagsAndKeyboardsTakeTheirEarlierArguments) {
    std::vector<uint32_t> flags;
    ON(IVROverlay, SetOverlayFlag, [&](auto, uint32_t unFlags, auto) {
        flags.push_back(unFlags);
        return VROverlayError_None;
    });
    ON(IVROverlay, ShowKeyboard, [&](auto, auto, uint32_t unFlags, auto...) {
        flags.push_back(unFlags);
        return VROverlayError_None;
    });
    VERSION(IVROverlay_020).SetOverlayFlag(1, 35, true);
    VERSION(IVROverlay_005).ShowKeyboard({}, {}, "", 0, "", false);
    VERSION(IVROverlay_023).ShowKeyboard({}, {}, "", 0, "", true, 0);
    EXPECT_THAT(flags, ElementsAre(8, 2, 3));
    EXPECT_EQ(VERSION(IVROverlay_022).SetOverlayInputMethod(1, VROverlayInputMethod(2)),
              VROverlayError_InvalidParameter);
}

TEST_F(Conversions, AViewIsReleasedOnceByItsOverlay) {
    int nTexture;
    ON(IVROverlayView, AcquireOverlayView, [&](auto ulOverlay, auto, OverlayView_t* pView, auto) {
        *pView = {ulOverlay, {&nTexture, TextureType_OpenGL, ColorSpace_Linear}, {0, 0, 1, 1}};
        return VROverlayError_None;
    });
    ON(IVROverlayView, ReleaseOverlayView, [&](OverlayView_t* pView) {
        return pView->texture.pHandle == &nTexture ? VROverlayError_None
                                                   : VROverlayError_RequestFailed;
    });
    auto& views = VERSION(IVROverlayView_001);
    OverlayView_001_t view;
    EXPECT_EQ(views.AcquireOverlayView(5, &view, 31), VROverlayError_InvalidParameter);
    ASSERT_EQ(views.AcquireOverlayView(5, &view, sizeof(view)), VROverlayError_None);
    EXPECT_THAT(view, FieldsAre(&nTexture, 0, FieldsAre(0, 0, 1, 1), ColorSpace_Linear));
    EXPECT_EQ(views.ReleaseOverlayView(5), VROverlayError_None);
    EXPECT_EQ(views.ReleaseOverlayView(5), VROverlayError_InvalidParameter);
}

TEST_F(Conversions, InputRecordsAreCheckedAndFilled) {
    EXPECT_EQ(VERSION(IVRInput_001).GetOriginTrackedDeviceInfo(1, nullptr, 132),
              VRInputError_InvalidParam);
    EXPECT_EQ(VERSION(IVRInput_003).GetSkeletalActionData(1, {}, 0, nullptr, 16, nullptr, 0),
              VRInputError_InvalidParam);
    EXPECT_EQ(VERSION(IVRInput_004).GetSkeletalActionData(1, nullptr, 24),
              VRInputError_InvalidParam);

    ON(IVRInput, GetSkeletalActionData, [](auto, SkeletalActionData_t* pData, auto) {
        *pData = {false, 77};
        return VRInputError_None;
    });
    ON(IVRInput, GetBoneCount, [](auto, uint32_t* punCount) {
        *punCount = 31;
        return VRInputError_None;
    });
    ON(IVRInput, GetOriginTrackedDeviceInfo, [](auto, OriginTrackedDeviceInfo_t* pInfo, auto) {
        *pInfo = {1, 2, "trigger"};
        return VRInputError_None;
    });
    SkeletalActionData_004_t skeleton;
    EXPECT_EQ(VERSION(IVRInput_004).GetSkeletalActionData(1, &skeleton, sizeof(skeleton) - 4),
              VRInputError_WrongType);
    EXPECT_EQ(VERSION(IVRInput_004).GetSkeletalActionData(1, &skeleton, sizeof(skeleton)),
              VRInputError_None);
    EXPECT_THAT(skeleton, FieldsAre(false, 77, 31));
    SkeletalActionData_t inactive;
    EXPECT_EQ(VERSION(IVRInput_003).GetSkeletalActionData(1, {}, 0, &inactive, 0, nullptr, 0),
              VRInputError_NoData);
    OriginTrackedDeviceInfo_001_t origin;
    EXPECT_EQ(VERSION(IVRInput_001).GetOriginTrackedDeviceInfo(1, &origin, sizeof(origin)),
              VRInputError_None);
    EXPECT_THAT(origin, FieldsAre(2, StrEq("trigger")));

    for (const float flSeconds : {-0.0f, NAN, 0.011f})
        VERSION(IVRInput_001).GetPoseActionData(1, {}, flSeconds, nullptr, 0);
    EXPECT_THAT(s_calls, ElementsAre("IVRInput:8", "IVRInput:8", "IVRInput:7"));
}

TEST_F(Conversions, ThePlayAreaIsMirroredOnlyOnSuccess) {
    HmdQuad_t quad{{{{1, 0, 2}}, {{-1, 0, -2}}, {{1, 9, -2}}, {{-1, 0, 2}}}};
    std::pair<float, float> size;
    ON(IVRChaperoneSetup, SetWorkingPlayAreaSize, [&](float flX, float flZ) { size = {flX, flZ}; });
    VERSION(IVRChaperoneSetup_001).SetWorkingPlayAreaRect(&quad);
    VERSION(IVRChaperoneSetup_001).SetWorkingPlayAreaRect(nullptr);
    EXPECT_THAT(size, Pair(2, 4));

    EXPECT_FALSE(VERSION(IVRChaperone_001).GetPlayAreaCorners(&quad));
    EXPECT_THAT(quad.vCorners[0].v, ElementsAre(1, 0, 2));
    ON(IVRChaperone, GetPlayAreaCorners, [](auto) { return true; });
    EXPECT_TRUE(VERSION(IVRChaperone_001).GetPlayAreaCorners(&quad));
    EXPECT_THAT(quad.vCorners[0].v, ElementsAre(1, 0, -2));
}

TEST_F(Conversions, OneLaunchEventIsAQuestionAndTheOthersHaveNoData) {
    const char* pchData = "unset";
    ON(IVRQuarnPrivate, ShouldKillTheaterPancakeProcess,
       [](uint32_t unPid) { return unPid == 12; });
    ON(IVRQuarnPrivate, NotifyAppLaunchEvent,
       [&](auto, auto, auto, const char* pch) { pchData = pch; });
    bool bKill = false;
    EXPECT_TRUE(VERSION(IVRQuarnPrivate_001)
                    .NotifyAppLaunchEvent(12, "shouldkilltheaterprocesshack", &bKill));
    EXPECT_TRUE(bKill);
    char rchState[] = "VR";
    VERSION(IVRQuarnPrivate_002).NotifyAppLaunchEvent(12, "Start", rchState);
    EXPECT_EQ(pchData, nullptr);
}

TEST_F(Conversions, AnEarlyModelLoadsInOneCallAndIsFreedOnlyByItsOwnRecord) {
    RenderModelMesh_t mesh{.unVertexCount = 3, .nDiffuseTextureId = 4};
    RenderModelTexture_t texture{.usWidth = 16};
    int nPolls = 0;
    ON(IVRRenderModels, LoadRenderModel_Async, [&](auto, RenderModelMesh_t** ppMesh) {
        *ppMesh = &mesh;
        return ++nPolls < 3 ? VRRenderModelError_Loading : VRRenderModelError_None;
    });
    auto& models = VERSION(IVRRenderModels_001);
    LegacyRenderModel_t model{}, failed{};
    EXPECT_FALSE(models.LoadRenderModel("untextured", &failed));
    EXPECT_THAT(std::exchange(s_calls, {}), ElementsAre("IVRRenderModels:2", "IVRRenderModels:1"));

    ON(IVRRenderModels, LoadTextureMap_Async, [&](auto, RenderModelTexture_t** ppTexture) {
        *ppTexture = &texture;
        return VRRenderModelError_None;
    });
    ASSERT_TRUE(VERSION(IVRSystem_003).LoadRenderModel("textured", &model));
    EXPECT_THAT(std::pair(model.unVertexCount, model.usTextureWidth), Pair(3, 16));
    models.FreeRenderModel(&failed);
    EXPECT_THAT(s_calls, IsEmpty());
    models.FreeRenderModel(&model);
    models.FreeRenderModel(&model);
    EXPECT_THAT(s_calls, ElementsAre("IVRRenderModels:1", "IVRRenderModels:3"));
}

TEST_F(Conversions, TheFirstCameraHasShortHandlesAndShortHeaders) {
    static constexpr TrackedCameraHandle_t k_ulStream = 0x1234'0000'0042;
    ON(IVRTrackedCamera, AcquireVideoStreamingService,
       [](TrackedDeviceIndex_t, TrackedCameraHandle_t* pulStream) {
           *pulStream = k_ulStream;
           return VRTrackedCameraError_None;
       });
    ON(IVRTrackedCamera, CopyVideoStreamFrame,
       [](auto ulStream, auto, auto, auto, CameraFrameHeader_t* pHeader, auto) {
           *pHeader = {.unWidth = 640, .unHeight = 480};
           return ulStream == k_ulStream ? VRTrackedCameraError_None
                                         : VRTrackedCameraError_InvalidHandle;
       });
    auto& camera = VERSION(IVRTrackedCamera_002);
    TrackedCameraHandle_t ulStream;
    camera.AcquireVideoStreamingService(0, &ulStream);
    EXPECT_EQ(ulStream, 0x42u);
    uint32_t header[] = {9, 9, 9};
    EXPECT_EQ(camera.CopyVideoStreamFrame(0x43, {}, nullptr, 0, header, 8),
              VRTrackedCameraError_InvalidHandle);
    EXPECT_THAT(header, Each(9));
    EXPECT_EQ(camera.CopyVideoStreamFrame(ulStream, {}, nullptr, 0, header, 8),
              VRTrackedCameraError_None);
    EXPECT_THAT(header, ElementsAre(0, 640, 9));
}

} // namespace
