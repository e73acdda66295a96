// The bridge's calls about devices, their paths and models, the camera, the keyboard's
// suggestions and the dashboard's messages, each read back through the runtime by the test.

#include "bridgepage.h"

#include "tandril/containerhandles.h"
#include "tandril/internal/rendermodelsinternal.h"
#include "tandril/overlay.h"
#include "tandril/propertyaccessor.h"
#include "tandril/rendermodels.h"
#include "tandril/system.h"
#include "tandril/tandril_api.h"
#include "tandril/trackedcamera.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/mailbox/vrmailbox.h"
#include "vrcore/json.h"

#include <gmock/gmock.h>

using namespace support;
using namespace vr;

namespace {

TANDRIL_ACCESSOR(IVRTrackedCamera, Camera)
TANDRIL_ACCESSOR(IVRRenderModelsInternal, RenderModelsInternal)

constexpr TrackedDeviceIndex_t k_unRightHand = 2;

/// A page of the web interface on the simulated headset, whose camera sends frames; the test is
/// the runtime's client, with a mailbox of its own.
class DevicePage : public BridgePage {
protected:
    DevicePage() { SetSetting("driver_null", "camera", "yuyv"); }

    void SetUp() override {
        StartSystem();
        ASSERT_EQ(VR_Init(VRApplication_Overlay), VRInitError_None);
        InitInterfaceContext(
            [](const char* pchName) { return VR_GetGenericInterface(pchName, nullptr); }, false);
        OpenPage("/index.html");
        ASSERT_EQ(RunUntil("return typeof ZAZAVO.TestPromise", "\"function\""), "\"function\"");
    }
    void TearDown() override {
        ClearInterfaceContext();
        VR_ShutdownInternal();
    }

    /// The page's answer, parsed.
    Json::Value RunForJson(const std::string& sBody) {
        Json::Value value;
        const std::string sAnswer = Run(sBody);
        EXPECT_EQ(Json_ParseString(sAnswer, value), JsonResult_Ok) << sAnswer;
        return value;
    }

    static std::string DevicePathOf(TrackedDeviceIndex_t unDevice) {
        const CPathAccessor paths(VRPaths());
        const PropertyContainerHandle_t ulContainer =
            CPropertyAccessor(
                static_cast<IVRProperties*>(VR_GetGenericInterface(IVRProperties_Version, nullptr)))
                .TrackedDeviceToPropertyContainer(unDevice);
        return paths.ToString(paths.Get<uint64_t>(ulContainer, "/device_path"));
    }
};

TEST_F(DevicePage, TheDeviceListHasEachPresentDeviceWithItsClassAndPath) {
    Json::Value expected(Json::arrayValue);
    for (TrackedDeviceIndex_t unDevice = 0; unDevice < k_unMaxTrackedDeviceCount; ++unDevice) {
        const ETrackedDeviceClass eClass = VRSystem()->GetTrackedDeviceClass(unDevice);
        if (eClass == TrackedDeviceClass_Invalid)
            continue;
        Json::Value& device = expected.append(Json::objectValue);
        device["unIndex"] = unDevice;
        device["eClass"] = eClass;
        device["sDevicePath"] = DevicePathOf(unDevice);
    }
    ASSERT_GE(expected.size(), 3u);
    EXPECT_EQ(RunForJson("return ZAZAVO.VRSystem.GetTrackedDeviceClasses()").toStyledString(),
              expected.toStyledString());
}

TEST_F(DevicePage, PathsRolesAndRecordingsAreTheRuntimes) {
    ASSERT_EQ(CPathAccessor(VRPaths()).SetString(k_ulRootPathContainer, "/webtest/text", "x"),
              TrackedProp_Success);
    const uint32_t unLeft =
        VRSystem()->GetTrackedDeviceIndexForControllerRole(TrackedControllerRole_LeftHand);
    const std::string cases[][2] = {
        {"return ZAZAVO.VRSystem.IsDevicePathValid('/user/hand/right')", "true"},
        {"return ZAZAVO.VRSystem.IsDevicePathValid('/webtest/text')", "false"},
        {"return ZAZAVO.VRSystem.IsDevicePathValid('/webtest/nothing')", "false"},
        {"return ZAZAVO.VRSystem.IsDevicePathValid('')",
         "threw VRSystem.IsDevicePathValid(): could not fetch device path handle"},
        {"return ZAZAVO.VRSystem.GetTrackedDeviceIndexForControllerRole(1)",
         std::to_string(unLeft)},
        {"return ZAZAVO.VRSystem.GetTrackedDeviceIndexForControllerRole(3)", "4294967295"},
        {"return ZAZAVO.VRSystem.GetControllerRoleForTrackedDeviceIndex(2)", "2"},
        {"return ZAZAVO.VRSystem.GetControllerRoleForTrackedDeviceIndex(0)", "0"},
        {"return ZAZAVO.VRSystem.GetControllerRoleForTrackedDeviceIndex(-1)",
         "threw VRSystem.GetControllerRoleForTrackedDeviceIndex(): requires 1 arguments: uint"},
    };
    for (const auto& [sScript, sExpected] : cases)
        EXPECT_EQ(Run(sScript), sExpected) << sScript;

    // Only what the settings allow is recorded. The page's requests reach the driver without an
    // answer, so the test waits for the driver's state.
    SetSetting("lumetra", "allowTrackingScreenRecording", true);
    const auto recordingBecomes = [&](std::string_view svState) {
        std::string sState;
        const bool bReached = WaitFor([&] {
            sState = DebugRequest(0, "tracking_recording");
            return sState == svState;
        });
        return bReached ? testing::AssertionSuccess() : testing::AssertionFailure() << sState;
    };
    EXPECT_EQ(Run("return ZAZAVO.VRSystem.StartTrackingRecording()"), "undefined");
    EXPECT_TRUE(recordingBecomes("recording camera 0 screen 1 audio 0"));
    EXPECT_EQ(Run("return ZAZAVO.VRSystem.StopTrackingRecording()"), "undefined");
    EXPECT_TRUE(recordingBecomes("stopped"));
}

TEST_F(DevicePage, PathPropertiesKeepTheirTypesLengthsAndErrors) {
    const CPathAccessor paths(VRPaths());
    const std::string sLong(3000, 'w');
    EXPECT_EQ(
        Run("ZAZAVO.VRPathProperties.SetStringPathProperty('/webtest/long', 'w'.repeat(3000));"
            "return ZAZAVO.VRPathProperties.GetStringPathProperty('/webtest/long').length"),
        "3000");
    EXPECT_EQ(paths.GetString(k_ulRootPathContainer, "/webtest/long"), sLong);

    EXPECT_EQ(Run("return ZAZAVO.VRPathProperties.SetStringPathProperty('/webtest/empty', '')"),
              "undefined");
    const PropertyInfo_t empty =
        paths.Read(k_ulRootPathContainer, paths.ToHandle("/webtest/empty"), nullptr, 0);
    EXPECT_EQ(empty.unSize, 1u);
    EXPECT_EQ(Run("return ZAZAVO.VRPathProperties.GetStringPathProperty('/webtest/empty')"),
              "\"\"");

    EXPECT_EQ(Run("ZAZAVO.VRPathProperties.SetInt32PathProperty('/webtest/count', -7); "
                  "ZAZAVO.VRPathProperties.SetDoublePathProperty('/webtest/exact', 0.1); "
                  "ZAZAVO.VRPathProperties.SetBoolPathProperty('/webtest/on', true); "
                  "return ['Int32', 'Double', 'Bool', 'Float'].map(t => "
                  "ZAZAVO.VRPathProperties['Get' + t + 'PathProperty']("
                  "{Int32: '/webtest/count', Double: '/webtest/exact', Bool: '/webtest/on', "
                  "Float: '/webtest/count'}[t]))"),
              "[-7,0.1,true,null]");
    EXPECT_EQ(paths.Get<int32_t>(k_ulRootPathContainer, "/webtest/count"), -7);
    EXPECT_EQ(paths.Get<double>(k_ulRootPathContainer, "/webtest/exact"), 0.1);
    EXPECT_EQ(Run("return ZAZAVO.VRPathProperties.SetFloatPathProperty('', 1)"),
              "threw VRPathProperties.SetFloatPathProperty(): Could not get path handle for ");
}

TEST_F(DevicePage, RenderModelPartsAreWhereTheControllersInputPutsThem) {
    constexpr char k_pchModel[] = "lumetra_controller_right";
    ASSERT_EQ(DebugRequest(k_unRightHand, "input /input/trigger/value 1"), "ok");
    ComponentState_t state{};
    ASSERT_TRUE(WaitFor([&] {
        return VRRenderModels()->GetComponentStateForDevicePath(
            k_pchModel, "trigger", CPathAccessor(VRPaths()).ToHandle("/user/hand/right"), nullptr,
            &state);
    }));
    const Json::Value shown =
        RunForJson("return ZAZAVO.VRRenderModels.GetComponentStateForDevicePath("
                   "'lumetra_controller_right', 'trigger', '/user/hand/right')");
    for (const auto& [pchName, matrix] :
         {std::pair("xfTrackingToComponentRenderModel", state.xfComponentModelToDevice),
          std::pair("xfTrackingToComponentLocal", state.xfComponentLocalToDevice)}) {
        const Json::Value& translation = shown[pchName]["translation"];
        EXPECT_NEAR(translation["x"].asDouble(), matrix.m[0][3], 1e-6) << pchName;
        EXPECT_NEAR(translation["y"].asDouble(), matrix.m[1][3], 1e-6) << pchName;
        EXPECT_NEAR(translation["z"].asDouble(), matrix.m[2][3], 1e-6) << pchName;
    }

    char rchComponent[128] = {};
    ASSERT_TRUE(RenderModelsInternal()->FindComponentForInputSource(
        k_pchModel, CPathAccessor(VRPaths()).ToHandle("/input/trigger"), rchComponent,
        sizeof(rchComponent)));
    const std::string cases[][2] = {
        {"return ZAZAVO.VRRenderModelsInternal.FindComponentForInputSource("
         "'lumetra_controller_right', '/input/trigger')",
         "\"" + std::string(rchComponent) + "\""},
        {"return ZAZAVO.VRRenderModelsInternal.FindComponentForInputSource("
         "'lumetra_controller_right', '/input/nothing')",
         "undefined"},
        {"return ZAZAVO.VRRenderModelsInternal.FindComponentForInputSource('m', '')",
         "threw VRRenderModelsInternal.FindComponentForInputSource(): could not fetch input "
         "source path handle"},
        {"return ZAZAVO.VRRenderModels.GetComponentStateForDevicePath("
         "'lumetra_controller_right', 'no_such_part', '/user/hand/right')",
         "undefined"},
        {"return ZAZAVO.VRRenderModels.GetComponentStateForDevicePath('m', 'c', '')",
         "threw VRRenderModels.GetComponentStateForDevicePath(): could not fetch container path "
         "handle"},
    };
    for (const auto& [sScript, sExpected] : cases)
        EXPECT_EQ(Run(sScript), sExpected) << sScript;
}

TEST_F(DevicePage, TheCameraTestShowsTheNewestFrameAtMost256Wide) {
    uint32_t unWidth = 0, unHeight = 0, unSize = 0;
    ASSERT_EQ(
        Camera()->GetFrameSize(0, CameraFrameType_UndistortedFull, &unWidth, &unHeight, &unSize),
        VRTrackedCameraError_None);
    const uint32_t unStep = unWidth > 256 ? unWidth / 256 : 1;
    const std::string sSize = "[" + std::to_string(std::min(unWidth, 256u)) + "," +
                              std::to_string(std::max(1u, unHeight / unStep)) + "]";
    // The picture's size is in its PNG header, after the signature and the header's length.
    constexpr char k_szPictureSize[] = R"(
        const bytes = atob(ZAZAVO.VRTrackedCameraInternal.GetCameraTestFrame().split(',')[1]);
        const word = at => [0, 1, 2, 3].reduce((n, i) => n * 256 + bytes.charCodeAt(at + i), 0);
        return [word(16), word(20)];
    )";
    EXPECT_EQ(Run(std::string("try { return ") + k_szPictureSize + " } catch (e) {}"), "undefined");
    EXPECT_THAT(Run("return ZAZAVO.VRTrackedCameraInternal.GetCameraTestFrame()"),
                testing::HasSubstr("failed to get camera test image"));
    // The simulated camera has its normal mode only.
    EXPECT_EQ(Run("return [0, 1].map(m => "
                  "ZAZAVO.VRTrackedCameraInternal.SetCameraCompatibilityMode(m))"),
              "[true,false]");
    EXPECT_EQ(Run("return [ZAZAVO.VRTrackedCameraInternal.StartCameraTest(), "
                  "ZAZAVO.VRTrackedCameraInternal.StartCameraTest()]"),
              "[true,true]");
    EXPECT_EQ(RunUntil(k_szPictureSize, sSize), sSize);
    EXPECT_EQ(Run("return ZAZAVO.VRTrackedCameraInternal.StopCameraTest()"), "undefined");
    EXPECT_THAT(Run("return ZAZAVO.VRTrackedCameraInternal.GetCameraTestFrame()"),
                testing::HasSubstr("failed to get camera test image"));
}

TEST_F(DevicePage, SuggestionsComeFromTheLastLanguageThatLoaded) {
    const struct {
        const char* pchScript;
        const char* pchExpected;
    } cases[] = {
        {"return ZAZAVO.VRKeyboard.GetSuggestions('', 3)", "null"},
        {"ZAZAVO.VRKeyboard.LoadSuggestionsForLanguage('en'); "
         "return ZAZAVO.VRKeyboard.GetSuggestions('', 10).length",
         "5"},
        {"return ZAZAVO.VRKeyboard.GetSuggestions('th', 0)", "[]"},
        {"return ZAZAVO.VRKeyboard.GetSuggestions('TH', 2).every(w => w.startsWith('th'))", "true"},
        {"ZAZAVO.VRKeyboard.LoadSuggestionsForLanguage('../en'); "
         "return ZAZAVO.VRKeyboard.GetSuggestions('th', 2)",
         "null"},
    };
    for (const auto& [pchScript, pchExpected] : cases)
        EXPECT_EQ(Run(pchScript), pchExpected) << pchScript;
}

TEST_F(DevicePage, TheDashboardsCallsReachTheirReceivers) {
    CVRMailbox link;
    Json::Value opened;
    link.RegisterHandler("remote_dashboard_open",
                         [&](const Json::Value& message) { opened = message; });
    ASSERT_EQ(link.Register("trl"), VRMailboxError_None);
    EXPECT_EQ(Run("return ZAZAVO.Tethra.SendRemoteDashboardOpen()"), "undefined");
    EXPECT_TRUE(WaitFor([&] {
        link.PumpMessages();
        return !opened.isNull();
    }));
    EXPECT_EQ(JsonGetInt32(opened, "whichDevice", -2),
              int32_t(VROverlay()->GetPrimaryDashboardDevice()));

    EXPECT_EQ(Run("return ZAZAVO.MenuShellManager.ShouldShowTrackerUI()"), "false");
    ASSERT_EQ(CPathAccessor(VRPaths()).Set(k_ulRootPathContainer, "/tracker_manager/show_ui", true),
              TrackedProp_Success);
    EXPECT_EQ(Run("return ZAZAVO.MenuShellManager.ShouldShowTrackerUI()"), "true");

    // The compositor hands the event on to every client.
    for (VREvent_t event{}; VRSystem()->PollNextEvent(&event, sizeof(event));) {
    }
    EXPECT_EQ(Run("return ZAZAVO.VRSystem.SetDebugCameraViewEnabled(false)"), "undefined");
    EXPECT_TRUE(WaitFor([] {
        VREvent_t event{};
        while (VRSystem()->PollNextEvent(&event, sizeof(event)))
            if (event.eType == VREvent_DebugCameraViewDisabled)
                return true;
        return false;
    }));

    EXPECT_EQ(Run("return ZAZAVO.VRApplications.LaunchTemplateApplication("
                  "'no.such.template', 'webtest.copy', {arguments: '-x', count: 3})"),
              "threw VRApplications.LaunchTemplateApplication(): Launching template "
              "no.such.template as webtest.copy failed because "
              "VRApplicationError_UnknownApplication");
}

} // namespace
