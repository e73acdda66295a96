#include "support/sceneapp/program/painter.h"
#include "support/sceneapp/sceneapp.h"
#include "support/system/runningsystem.h"
#include "tandril/legacy/overlay.h"
#include "tandril/legacy/scenemixer.h"
#include "tandril/legacy/settings.h"
#include "tandril/legacy/system.h"
#include "tandril/tandril_api.h"

#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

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

/// Versions from the first to the last that a program may ask for, as programs that exist name
/// them. Kept apart from the product's tables, so that a version that they lose is missed here.
struct VersionRange_t {
    const char* pchFamily;
    int nFirst, nLast;
};

std::vector<std::string> ListVersions(std::span<const VersionRange_t> ranges,
                                      std::string_view svPrefix = "") {
    std::vector<std::string> versions;
    for (const auto& [pchFamily, nFirst, nLast] : ranges)
        for (int nVersion = nFirst; nVersion <= nLast; ++nVersion) {
            char rchVersion[8];
            std::snprintf(rchVersion, sizeof(rchVersion), "_%03d", nVersion);
            versions.push_back(std::string(svPrefix) + pchFamily + rchVersion);
        }
    return versions;
}

// Not listed: the virtual display's version, offered only while a device has one.
constexpr VersionRange_t k_objects[] = {
    {"IAppCoreCore", 1, 3},
    {"IHmdSystem", 1, 4},
    {"IHmd", 1, 6},
    {"IMenuShellManager", 1, 1},
    {"ISceneMixer", 3, 29},
    {"IVRApplications", 1, 8},
    {"IVRBlockQueue", 1, 5},
    {"IVRChaperoneSetup", 1, 6},
    {"IVRChaperone", 1, 4},
    {"IVRControlPanel", 1, 6},
    {"IVRDebug", 1, 1},
    {"IVRDriverManager", 1, 1},
    {"IVRExtendedDisplay", 1, 1},
    {"IVRExternalEventSource", 1, 1},
    {"IVRHeadsetView", 1, 1},
    {"IVRHmdDistortPresent", 1, 1},
    {"IVRIOBuffer", 1, 2},
    {"IVRIPCResourceManagerClient", 1, 3},
    {"IVRInput", 1, 11},
    {"IVRMailbox", 1, 2},
    {"IVRNotifications", 1, 2},
    {"IVROverlayView", 1, 3},
    {"IVROverlay", 1, 28},
    {"IVRPaths", 1, 2},
    {"IVRProperties", 1, 1},
    {"IVRQuarnPrivate", 1, 25},
    {"IVRRenderModels", 1, 6},
    {"IVRResources", 1, 1},
    {"IVRScreenshots", 1, 1},
    {"IVRSettings", 1, 3},
    {"IVRSpatialAnchors", 1, 1},
    {"IVRSystem", 1, 26},
    {"IVRTrackedCamera", 2, 6},
    {"IVRWatchdogHost", 1, 2},
    {"ILiquidVR", 1, 1},
};

constexpr VersionRange_t k_functionTables[] = {
    {"IVRSystem", 11, 26},      {"ISceneMixer", 13, 29},
    {"IVROverlay", 10, 28},     {"IVROverlayView", 1, 3},
    {"IVRInput", 1, 11},        {"IVRApplications", 4, 8},
    {"IVRChaperone", 3, 4},     {"IVRChaperoneSetup", 5, 6},
    {"IVRRenderModels", 4, 6},  {"IVRSettings", 1, 3},
    {"IVRIOBuffer", 2, 2},      {"IVRNotifications", 2, 2},
    {"IVRScreenshots", 1, 1},   {"IVRResources", 1, 1},
    {"IVRDriverManager", 1, 1}, {"IVRExtendedDisplay", 1, 1},
    {"IVRHeadsetView", 1, 1},   {"IVRSpatialAnchors", 1, 1},
    {"IVRDebug", 1, 1},         {"IVRIPCResourceManagerClient", 3, 3},
    {"IVRProperties", 1, 1},    {"IVRPaths", 2, 2},
    {"IVRBlockQueue", 5, 5},    {"IVRTrackedCamera", 2, 6},
};

// The client's own objects, which its parts and the runtime's programs find by name. Not listed:
// the driver's direct mode, offered only while a device has one.
constexpr const char* k_internalNames[] = {
    "IAppCoreInternal_XXX",     "ISceneMixerSystemInternal_XXX", "IVRRenderModelsInternal_XXX",
    "IVRSettingsInternal_001",  "IVRNotificationsInternal_001",  "IVROverlayInternal_XXX",
    "IVRInputInternal_002",     "IVRPropertiesInternal_001",     "LocalizationManager",
    "IVRChaperoneInternal_XXX", "IVRApplicationsInternal_XXX",   "IVRTrackedCameraInternal_XXX",
};

TEST_F(EarlierClient, EveryVersionAndFunctionTableThatProgramsAskForIsFound) {
    ASSERT_EQ(VR_Init(VRApplication_Scene), VRInitError_None);
    std::vector<std::string> names = ListVersions(k_objects);
    const std::vector<std::string> tables = ListVersions(k_functionTables, "FnTable:");
    names.insert(names.end(), tables.begin(), tables.end());
    names.insert(names.end(), std::begin(k_internalNames), std::end(k_internalNames));
    for (const std::string& sName : names) {
        EVRInitError eError = VRInitError_Unknown;
        EXPECT_NE(VR_GetGenericInterface(sName.c_str(), &eError), nullptr) << sName;
        EXPECT_EQ(eError, VRInitError_None) << sName;
    }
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
