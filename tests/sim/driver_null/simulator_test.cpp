#include "driver_null/handpose.h"
#include "rtpanel/panel/panelconnector.h"
#include "support/basestations/stationsimulator.h"
#include "support/system/runningsystem.h"
#include "tandril/tandril_api.h"
#include "vrcommon/animation/animresourcemanager.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/displays/rtpanelloader.h"
#include "vrcommon/images/image.h"
#include "vrcommon/mailbox/vrreplymailbox.h"
#include "vrcommon/math/matrix34.h"
#include "vrcore/json.h"

using namespace support;
using namespace vr;

namespace {

class Simulator : public StoppedSystem {
protected:
    ~Simulator() override {
        ClearInterfaceContext();
        VR_ShutdownInternal();
    }

    void StartAndConnect() {
        StartSystem();
        if (VR_Init(VRApplication_Background) != VRInitError_None)
            throw std::runtime_error("Cannot connect");
    }

    static TrackedDevicePose_t GetRawPose(TrackedDeviceIndex_t unDevice) {
        TrackedDevicePose_t poses[8];
        VRSystem()->GetDeviceToAbsoluteTrackingPose(TrackingUniverseRaw, 0, poses, 8);
        return poses[unDevice];
    }
};

class SimulatorOutput : public Simulator, public testing::WithParamInterface<const char*> {};

TEST_F(Simulator, AnswersRequestsAndRefusesBadOnesWhole) {
    StartSystem();
    const struct {
        TrackedDeviceIndex_t unDevice;
        const char* pchRequest;
        const char* pchResponseStart;
    } k_script[] = {
        {0, "input /proximity", "1"},
        {0, "haptics", "error: unknown request"},
        {0, "pose 1 2", "error: too few arguments"},
        {0, "pose 1 2 3 4 5 6 7", "error: too many arguments"},
        {0, "pose 1 2x 3", "error: '2x' is no number"},
        {0, "picture unwritten.png", "error: the panel shows no picture"},
        {1, "haptics", "none"},
        {1, "input /input/trigger/value 0.5", "ok"},
        {1, "input /input/trigger/touch", "1"},
        {1, "input /input/trigger/click", "0"},
        {1, "  input /input/trigger/value 1   /input/thumbstick/x -0.25 ", "ok"},
        {1, "input /input/trigger/click", "1"},
        {2, "input /input/trigger/click", "0"},
        {1, "input /input/thumbstick/x 1 /input/wheel 1", "error: there is no component"},
        {1, "input /input/thumbstick/x nan", "error: nan is not from"},
        {1, "input /input/thumbstick/x", "-0.25"},
        {1, "reset", "ok"},
        {1, "input /input/trigger/touch", "0"},
    };
    for (const auto& [unDevice, pchRequest, pchResponseStart] : k_script) {
        const std::string sResponse = DebugRequest(unDevice, pchRequest);
        EXPECT_TRUE(sResponse.starts_with(pchResponseStart)) << pchRequest << ": " << sResponse;
    }
}

TEST_P(SimulatorOutput, OffersItsComponentAndCountsVsyncsAtTheChosenRate) {
    const std::string sOutput = GetParam();
    SetSetting("driver_null", "output", sOutput);
    SetSetting("driver_null", "displayFrequency", 120);
    StartAndConnect();
    const auto has = [](ETrackedDeviceProperty eProperty) {
        return VRSystem()->GetBoolTrackedDeviceProperty(0, eProperty);
    };
    EXPECT_EQ(has(Prop_IsOnDesktop_Bool), sOutput == "window");
    EXPECT_EQ(has(Prop_HasVirtualDisplayComponent_Bool), sOutput == "virtualDisplay");
    EXPECT_EQ(has(Prop_HasDriverDirectModeComponent_Bool), sOutput == "driverDirect");
    if (sOutput != "window") {
        uint64_t ulAdapter = 0;
        VRSystem()->GetOutputDevice(&ulAdapter, TextureType_OpenGL, nullptr);
        EXPECT_NE(ulAdapter, 0u);
    }

    // The server's count catches up with the panel's, also after it has stood still.
    const auto pPanel = CPanelConnector::Find();
    ASSERT_TRUE(pPanel);
    EXPECT_EQ(pPanel->GetClock().GetRate(), 120u);
    const auto getPanelCount = [&] { return pPanel->GetClock().GetLast().ulCounter; };
    ServerProcess().Signal(os::ESignal::Stop);
    const uint64_t ulStopped = getPanelCount();
    EXPECT_TRUE(WaitFor([&] { return getPanelCount() > ulStopped + 10; }));
    ServerProcess().Signal(os::ESignal::Continue);
    EXPECT_TRUE(WaitFor([&] {
        float flSeconds = 0;
        uint64_t ulCount = 0;
        return VRSystem()->GetTimeSinceLastVsync(&flSeconds, &ulCount) &&
               ulCount == getPanelCount();
    }));

    VR_ShutdownInternal();
    EXPECT_EQ(StopServer(), 0);
}

INSTANTIATE_TEST_SUITE_P(, SimulatorOutput,
                         testing::Values("panel", "window", "virtualDisplay", "driverDirect"),
                         [](const auto& info) { return info.param; });

TEST_F(Simulator, SavesWhatADirectModePresenterShows) {
    StartAndConnect();
    ASSERT_TRUE(RtPanel_Initialize());
    const RtPanelApi_t& panel = *GetRtPanel();
    const RtPanelMode_t mode{1280, 720, 72, 1};
    EXPECT_TRUE(panel.WINRT_AcquireDisplay(
        VRSystem()->GetInt32TrackedDeviceProperty(0, Prop_EdidVendorID_Int32), false));
    EXPECT_TRUE(panel.WINRT_SetDisplayMode(&mode) && panel.WINRT_Present());

    const std::string sFile = TempPath("the panel.png");
    EXPECT_TRUE(WaitFor([&] { return DebugRequest(0, "picture " + sFile).starts_with("vsync="); }));
    RtPanel_Shutdown();
    EXPECT_EQ(ReadImageFile(sFile).value().unWidth, mode.width);
}

TEST_F(Simulator, NamesASettingThatItCannotUse) {
    SetSetting("driver_null", "output", "hologram");
    StartServer();
    EXPECT_NE(Server().Connect(VRApplication_Background), VRInitError_None);
    EXPECT_TRUE(WaitForServerLog("driver_null.output must be one of panel window"));
}

TEST_F(Simulator, TheTrackerIsTurnedByAnglesAndLosesTracking) {
    SetSetting("driver_null", "tracker", true);
    StartAndConnect();
    EXPECT_EQ(VRSystem()->GetTrackedDeviceClass(3), TrackedDeviceClass_GenericTracker);

    // Turned to the left, then looking up: it faces the ceiling, with its top to the right.
    ASSERT_EQ(DebugRequest(3, "pose 1 2 3 90 90 0"), "ok");
    const HmdMatrix34_t expected =
        Matrix34_FromColumns({{0, 0, -1}}, {{1, 0, 0}}, {{0, -1, 0}}, {{1, 2, 3}});
    EXPECT_TRUE(WaitFor([&] {
        return Matrix34_IsNear(GetRawPose(3).xfDeviceToAbsoluteTracking, expected, 1e-4f);
    }));

    ASSERT_EQ(DebugRequest(3, "tracking off"), "ok");
    EXPECT_TRUE(WaitFor([&] { return !GetRawPose(3).bPoseIsValid; }));
    EXPECT_TRUE(GetRawPose(3).bDeviceConnected);
}

TEST_F(Simulator, AHeadsetInARoomOfSecondGenerationStationsHasTheirFeatures) {
    // The room decides, though the settings do not say that its stations track the headset.
    WriteStationConfiguration(
        TempPath("room"),
        {{.sName = "FSX-1A2B3C4D", .sAddress = "C0FFEE000012", .ulHardwareId = 0x900000F}});
    SetSetting("driver_null", "baseStations", TempPath("room"));
    StartAndConnect();
    EXPECT_TRUE(VRSystem()->GetBoolTrackedDeviceProperty(
        0, Prop_ConfigurationIncludesFarspire20Features_Bool));
    char rchSystem[64] = {};
    VRSystem()->GetStringTrackedDeviceProperty(0, Prop_TrackingSystemName_String, rchSystem,
                                               sizeof(rchSystem));
    EXPECT_STRNE(rchSystem, "farspire");
}

TEST_F(Simulator, TheRoomsBaseStationsStandWhereItsDescriptionPutsThem) {
    WriteStationConfiguration(TempPath("room"), {{.sName = "FSX-1A2B3C4D",
                                                  .sAddress = "C0FFEE000012",
                                                  .ulHardwareId = 0x900000F,
                                                  .position = {{-3, 2, 0}},
                                                  .ulFirmwareVersion = 3005},
                                                 {.sName = "FSX-00C0FFEE",
                                                  .sAddress = "C0FFEE0000FF",
                                                  .ulHardwareId = 0x900000E,
                                                  .position = {{3, 2, 0}}}});
    SetSetting("driver_null", "baseStations", TempPath("room"));
    SetSetting("driver_null", "farspireTracking", true);
    SetSetting("driver_null", "radioFeatures", 4);
    StartAndConnect();
    EXPECT_EQ(VRSystem()->GetUint64TrackedDeviceProperty(0, Prop_AdditionalRadioFeatures_Uint64),
              4u);
    EXPECT_TRUE(VRSystem()->GetBoolTrackedDeviceProperty(
        0, Prop_ConfigurationIncludesFarspire20Features_Bool));
    for (TrackedDeviceIndex_t unDevice : {3u, 4u}) {
        ASSERT_TRUE(WaitFor([&] { return GetRawPose(unDevice).bPoseIsValid; }));
        EXPECT_EQ(VRSystem()->GetTrackedDeviceClass(unDevice),
                  TrackedDeviceClass_TrackingReference);
    }
    char rchSerial[32] = {};
    VRSystem()->GetStringTrackedDeviceProperty(3, Prop_SerialNumber_String, rchSerial,
                                               sizeof(rchSerial));
    EXPECT_STREQ(rchSerial, "FSX-1A2B3C4D");
    EXPECT_EQ(VRSystem()->GetUint64TrackedDeviceProperty(4, Prop_HardwareRevision_Uint64),
              0x900000Eu);
    EXPECT_NE(VRSystem()->GetInt32TrackedDeviceProperty(3, Prop_Nonce_Int32), 0);
    const HmdVector3_t vFrom = Matrix34_GetTranslation(GetRawPose(3).xfDeviceToAbsoluteTracking);
    const HmdVector3_t vTo = Matrix34_GetTranslation(GetRawPose(4).xfDeviceToAbsoluteTracking);
    EXPECT_NEAR(vTo.v[0] - vFrom.v[0], 6.0f, 1e-4f);

    EXPECT_EQ(DebugRequest(0, "set_radio_mode_ble"), "1");
    EXPECT_EQ(DebugRequest(0, "radio_mode"), "ble");
    EXPECT_EQ(DebugRequest(0, "set_radio_mode_kestrum"), "1");
    EXPECT_EQ(DebugRequest(0, "radio_mode"), "kestrum");
}

TEST_F(Simulator, EachFingerCurlsByItselfBetweenTheReferencePoses) {
    StartAndConnect();
    CAnimResourceManager animations(*VRResources());
    for (const bool bRightHand : {false, true}) {
        const auto open = animations.GetHandPose(bRightHand, HandPoseFrame_Open);
        const auto fist = animations.GetHandPose(bRightHand, HandPoseFrame_Fist);
        ASSERT_EQ(open.size(), size_t{HandBone_Count});
        const HandPose_t pose = CurlHand(open, fist, {0, 1, 0, 0, 0});
        for (int nBone = 0; nBone < HandBone_Count; ++nBone) {
            const bool bIndex =
                (nBone >= HandBone_IndexMetacarpal && nBone < HandBone_MiddleMetacarpal) ||
                nBone == HandBone_FirstAuxiliary + 1;
            const BoneTransform_t expected = ToBoneTransform((bIndex ? fist : open)[nBone]);
            const BoneTransform_t actual = ToBoneTransform(pose[nBone]);
            EXPECT_LT(Vector_Length(actual.position - expected.position), 1e-4f) << nBone;
            EXPECT_LT(Quaternion_AngleBetween(actual.rotation, expected.rotation), 0.01) << nBone;
        }
    }
}

TEST_F(Simulator, TheConformanceMailboxPlaysTheUser) {
    SetSetting("driver_xrconformance", "enable", true);
    StartAndConnect();
    InitInterfaceContext([](const char* pch) { return VR_GetGenericInterface(pch, nullptr); },
                         false);
    CVRReplyMailbox mailbox;
    ASSERT_EQ(mailbox.Register("xrclient_conformance"), VRMailboxError_None);
    const auto ask = [&](const std::string& sType, const std::string& sMembers) {
        Json::Value request, reply;
        Json_ParseString("{" + sMembers + "}", request);
        request["type"] = sType;
        EXPECT_TRUE(WaitFor([&] {
            return !mailbox.SendAndWaitForReply("xrconformance/driver", request,
                                                sType + "_response", reply);
        }));
        return JsonGetInt32(reply, "result", 1);
    };
    const auto source = [](const std::string& sPath) {
        return R"("top_level_path": "/user/hand/right", "input_source_path": "/user/hand/right)" +
               sPath + "\", ";
    };

    const struct {
        const char* pchPath;
        const char* pchState;
        const char* pchComponent;
        const char* pchValue;
    } k_states[] = {
        {"/input/select/click", "true", "/input/trigger/value", "1"},
        {"/input/squeeze", "0.25", "/input/grip/value", "0.25"},
        {"/input/x/click", "true", "/input/a/click", "1"},
        {"/input/trackpad/x", "-0.5", "/input/thumbstick/x", "-0.5"},
    };
    for (const auto& [pchPath, pchState, pchComponent, pchValue] : k_states) {
        EXPECT_EQ(ask("set_input_device_state_float", source(pchPath) + "\"state\": " + pchState),
                  0);
        EXPECT_EQ(DebugRequest(2, std::string("input ") + pchComponent), pchValue) << pchPath;
    }
    EXPECT_LT(ask("set_input_device_state_bool", source("/input/wheel") + R"("state": true)"), 0);
    EXPECT_LT(ask("set_input_device_state_bool", R"("top_level_path": [])"), 0);

    const std::string sPlace = source("/input/grip/pose") + R"("x": 3, "y": 0, "z": 0)";
    EXPECT_LT(ask("set_input_device_location", sPlace), 0);
    EXPECT_EQ(ask("set_input_device_location", sPlace + R"(, "rw": 1, "rx": 0, "ry": 0, "rz": 0)"),
              0);
    EXPECT_TRUE(WaitFor([&] { return GetRawPose(2).xfDeviceToAbsoluteTracking.m[0][3] > 2.8f; }));

    EXPECT_EQ(ask("set_input_device_active", source("") + R"("is_active": 0)"), 0);
    EXPECT_TRUE(WaitFor([] { return !VRSystem()->IsTrackedDeviceConnected(2); }));
    EXPECT_EQ(ask("session_destroyed", ""), 0);
    EXPECT_TRUE(WaitFor([] { return VRSystem()->IsTrackedDeviceConnected(2); }));
}

} // namespace
