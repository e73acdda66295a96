#include "support/sceneapp/program/painter.h"
#include "support/sceneapp/sceneapp.h"
#include "support/system/runningsystem.h"
#include "tandril/legacy/overlay.h"
#include "tandril/legacy/scenemixer.h"
#include "tandril/legacy/settings.h"
#include "tandril/legacy/system.h"
#include "tandril/tandril_api.h"

#include <cstring>

using namespace support;
using namespace vr;

namespace {

constexpr uint32_t k_unEyeSize = 128;
constexpr Patch_t k_wholeRed[] = {{0, 0, k_unEyeSize, k_unEyeSize, k_red}};

/// The test's process is a program built against earlier versions.
class EarlierClient : public RunningSystem {
protected:
    EarlierClient() {
        SetSetting("lumetra", "startDashboardFromAppLaunch", false);
        SetSetting("driver_null", "showPanel", false);
    }

    void TearDown() override { VR_ShutdownInternal(); }

    template <typename Interface>
    static Interface& Get(const char* pchVersion) {
        void* pInterface = VR_GetGenericInterface(pchVersion, nullptr);
        Require(pInterface, pchVersion);
        return *static_cast<Interface*>(pInterface);
    }

    static std::unique_ptr<IPainter> StartPainting() {
        std::unique_ptr<IPainter> pPainter = CreateEglPainter();
        pPainter->Resize({k_unEyeSize, k_unEyeSize});
        return pPainter;
    }

    template <typename Mixer>
    [[nodiscard]] static bool BeginFrame(Mixer& mixer) {
        return WaitFor([&] {
            TrackedDevicePose_t head;
            return mixer.WaitGetPoses(&head, 1, nullptr, 0) == SceneMixerError_None;
        });
    }
};

TEST_F(EarlierClient, TheSameEyeTwiceIsAnErrorFromVersion18On) {
    ASSERT_EQ(VR_Init(VRApplication_Scene), VRInitError_None);
    const Texture_t texture = StartPainting()->Paint(Eye_Left, k_wholeRed);

    const auto submitTwice = [&](auto& mixer) {
        EXPECT_TRUE(BeginFrame(mixer));
        EXPECT_EQ(mixer.Submit(Eye_Left, &texture, nullptr, Submit_Default), SceneMixerError_None);
        const ESceneMixerError eSecond = mixer.Submit(Eye_Left, &texture, nullptr, Submit_Default);
        EXPECT_EQ(mixer.Submit(Eye_Right, &texture, nullptr, Submit_Default), SceneMixerError_None);
        return eSecond;
    };
    EXPECT_EQ(submitTwice(Get<ISceneMixer_017>("ISceneMixer_017")), SceneMixerError_None);
    EXPECT_EQ(submitTwice(Get<ISceneMixer_018>("ISceneMixer_018")),
              SceneMixerError_AlreadySubmitted);
}

TEST_F(EarlierClient, Version6ShowsAnOpenGlFrameTheRightWayUp) {
    constexpr int32_t k_nOpenGl = 5;
    constexpr Patch_t k_blueAboveRed[] = {k_wholeRed[0],
                                          {0, 0, k_unEyeSize, k_unEyeSize / 2, k_blue}};
    ASSERT_EQ(VR_Init(VRApplication_Scene), VRInitError_None);
    auto& mixer = Get<ISceneMixer_006>("ISceneMixer_006");
    mixer.SetGraphicsApi(k_nOpenGl);
    void* pTexture = StartPainting()->Paint(Eye_Left, k_blueAboveRed).pHandle;

    const auto isUpright = [](const HeadsetPicture_t& picture, int nEye) {
        return GetScenePixel(picture, nEye, 0.5f, 0.3f).b > 200 &&
               GetScenePixel(picture, nEye, 0.5f, 0.7f).r > 200;
    };
    EXPECT_TRUE(WaitFor([&] {
        EXPECT_TRUE(BeginFrame(mixer));
        for (const EVREye eEye : {Eye_Left, Eye_Right})
            EXPECT_EQ(mixer.Submit(eEye, pTexture, nullptr), SceneMixerError_None);
        const std::optional<HeadsetPicture_t> picture = GetHeadsetPicture();
        return HasFailure() || (picture && isUpright(*picture, 0) && isUpright(*picture, 1));
    }));
}

TEST_F(EarlierClient, ADriversEventComesInTheEarlierLayout) {
    ASSERT_EQ(VR_Init(VRApplication_Background), VRInitError_None);
    auto& system = Get<IVRSystem_005>("IVRSystem_005");
    ASSERT_EQ(DebugRequest(k_unTrackedDeviceIndex_Hmd, "ipd 0.07"), "ok");

    struct {
        VREvent_010_t event{.flAgeSeconds = -1};
        std::array<uint8_t, sizeof(VREvent_t)> behind{};
    } memory;
    memory.behind.fill(0xA5);
    const auto untouched = memory.behind;
    ASSERT_TRUE(WaitFor([&] {
        while (system.PollNextEvent(&memory.event)) {
            if (memory.event.eType == VREvent_IpdChanged)
                return true;
        }
        return false;
    }));

    float flIpd = 0;
    std::memcpy(&flIpd, memory.event.data, sizeof(flIpd));
    EXPECT_FLOAT_EQ(flIpd, 0.07f);
    EXPECT_EQ(memory.event.unDeviceIndex, k_unTrackedDeviceIndex_Hmd);
    EXPECT_GE(memory.event.flAgeSeconds, 0);
    EXPECT_EQ(memory.behind, untouched);
}

TEST_F(EarlierClient, TheFirstSettingsGiveTheCallersDefaultUntilAValueIsSet) {
    ASSERT_EQ(VR_Init(VRApplication_Background), VRInitError_None);
    auto& settings = Get<IVRSettings_001>("IVRSettings_001");
    EVRSettingsError eError{};
    EXPECT_TRUE(settings.GetBool("game", "key", true, &eError));
    EXPECT_EQ(settings.GetInt32("game", "key", 42, &eError), 42);
    EXPECT_EQ(settings.GetFloat("game", "key", 1.5f, &eError), 1.5f);
    char rchText[16] = "";
    settings.GetString("game", "key", rchText, sizeof(rchText), "fallback", &eError);
    EXPECT_STREQ(rchText, "fallback");

    settings.SetInt32("game", "key", 7, &eError);
    EXPECT_EQ(settings.GetInt32("game", "key", 42, &eError), 7);
}

TEST_F(EarlierClient, AnOverlayFlagsBitNumberBecomesItsMask) {
    ASSERT_EQ(VR_Init(VRApplication_Overlay), VRInitError_None);
    auto& earlier = Get<IVROverlay_020>("IVROverlay_020");
    VROverlayHandle_t ulOverlay;
    ASSERT_EQ(earlier.CreateOverlay("test.flags", "Flags", &ulOverlay), VROverlayError_None);
    EXPECT_EQ(earlier.SetOverlayFlag(ulOverlay, 18, true), VROverlayError_None);

    uint32_t unFlags = 0;
    EXPECT_EQ(Get<IVROverlay>("IVROverlay_028").GetOverlayFlags(ulOverlay, &unFlags),
              VROverlayError_None);
    EXPECT_EQ(unFlags, 0x40000u);
}

TEST_F(EarlierClient, VersionsBeforeTheFirstAreNotFound) {
    ASSERT_EQ(VR_Init(VRApplication_Background), VRInitError_None);
    for (const char* pchVersion : {"FnTable:IVRSystem_010", "ISceneMixer_002"}) {
        EVRInitError eError = VRInitError_None;
        EXPECT_EQ(VR_GetGenericInterface(pchVersion, &eError), nullptr) << pchVersion;
        EXPECT_EQ(eError, VRInitError_Init_InterfaceNotFound) << pchVersion;
    }
}

TEST_F(EarlierClient, AProgramInCReadsPosesAndSubmitsThroughFunctionTables) {
    ASSERT_EQ(DebugRequest(k_unTrackedDeviceIndex_Hmd, "pose 0.25 1.5 -0.5"), "ok");
    CChildProcess program = StartProgram({BuildPath("testbin/capplication")});
    EXPECT_TRUE(WaitForEyes(k_blue, k_white));
    program.CloseInput();
    EXPECT_EQ(program.ReadAll(), "frame 0.25 1.50 -0.50\nsystem 0.25 1.50 -0.50\n");
    EXPECT_EQ(program.Wait(), 0);
}

} // namespace
