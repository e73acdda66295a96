#include "devicetestkit.h"

#include "tethra/driver_tethra/link/trlrecord.h"

#include "vrcommon/context/interfacecontext.h"

#include "tandril/internal/trackhubinternal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace {

using devicetest::Description;
using devicetest::TrackingRecord;

constexpr vr::TrackedDeviceIndex_t k_unLeft = 1;
constexpr vr::TrackedDeviceIndex_t k_unRight = 2;

class Hands : public devicetest::DeviceTest {
protected:
    Hands() { session.CreateHandDevices(); }

    TRLControllerDriver& Controller(int nHand) { return *session.controllers[nHand]; }
    TRLHandTrackingDriver& Tracker(int nHand) { return *session.handTrackers[nHand]; }

    /// Both controllers of a model as the headset describes them, activated.
    void AddControllers(const char* pchModel, const char* pchLeftSerial, const char* pchRightSerial,
                        const char* pchControllerType) {
        const std::string sModel = pchModel;
        Receive(VTE_STATIC_PROPS_LEFT, Description((sModel + " (Left Controller)").c_str(),
                                                   pchLeftSerial, pchControllerType));
        Receive(VTE_STATIC_PROPS_RIGHT, Description((sModel + " (Right Controller)").c_str(),
                                                    pchRightSerial, pchControllerType));
        ASSERT_EQ(Controller(0).Activate(k_unLeft), vr::VRInitError_None);
        ASSERT_EQ(Controller(1).Activate(k_unRight), vr::VRInitError_None);
    }
    void AddPicoControllers() {
        session.eHeadsetType = ClientHmdType_Pico4;
        AddControllers("PICO 4", "L-1", "R-1", "pico_controller");
    }

    void AddHandTrackers() {
        Receive(VTE_STATIC_PROPS_LEFT, Description("Tethra Hand Tracker (Left Hand)", "HL",
                                                   "trl_hand_interaction_augmented", 1));
        Receive(VTE_STATIC_PROPS_RIGHT, Description("Tethra Hand Tracker (Right Hand)", "HR",
                                                    "trl_hand_interaction_augmented", 1));
        ASSERT_EQ(Tracker(0).Activate(3), vr::VRInitError_None);
        ASSERT_EQ(Tracker(1).Activate(4), vr::VRInitError_None);
    }

    size_t AddedSerials(const std::string& sSerial) {
        return std::count_if(
            session.host.added.begin(), session.host.added.end(),
            [&](const fakes::CHost::Added_t& added) { return added.sSerial == sSerial; });
    }

    TRLHandRecord_t HandRecord(int nHand, uint16_t usGestures) {
        TRLHandRecord_t record{};
        record.unHandByte = static_cast<uint8_t>(nHand | TRLHandRecord_t::HandByte_HasSkeleton);
        record.usGestures = usGestures;
        record.tipPosition = {0.1f, 0.2f, 0.3f};
        record.tipRotation = {1, 0, 0, 0};
        record.gripPosition = {-0.1f, 0, 0};
        record.gripRotation = {0, 0, 0, 1}; // half a turn about z
        return record;
    }
};

} // namespace

TEST_F(Hands, ADescriptionAddsTheControllerOnceAndOneForHandsIsIgnoredByIt) {
    Receive(VTE_STATIC_PROPS_LEFT, Description("PICO 4 (Left Controller)", "L-1"));
    session.flSeconds += 0.5;
    Receive(VTE_STATIC_PROPS_LEFT, Description("PICO 4 (Left Controller)", "L-1"));
    EXPECT_EQ(AddedSerials("L-1"), 1u);
    EXPECT_EQ(session.host.added.at(0).eClass, vr::TrackedDeviceClass_Controller);
    EXPECT_EQ(session.host.added.at(0).pDevice, &Controller(0));

    Receive(VTE_STATIC_PROPS_RIGHT, Description("Hand", "H-1", nullptr, 1));
    EXPECT_FALSE(Controller(1).IsAdded());
    EXPECT_TRUE(Tracker(1).IsAdded());
}

TEST_F(Hands, AFamilyGetsItsFilesAndTheButtonsReachTheirComponents) {
    AddPicoControllers();
    EXPECT_EQ(StringProperty(k_unRight, vr::Prop_RenderModelName_String),
              "{tethra}/rendermodels/pico_4_controller_right");
    EXPECT_EQ(StringProperty(k_unRight, vr::Prop_InputProfilePath_String),
              "{tethra}/input/pico_controller_profile.json");
    EXPECT_EQ(StringProperty(k_unLeft, vr::Prop_NamedIconPathDeviceReady_String),
              "{tethra}/icons/left_pico4_ready.png");
    EXPECT_EQ(m_properties.GetInt32Property(Container(k_unLeft), vr::Prop_ControllerRoleHint_Int32),
              1);
    EXPECT_EQ(
        m_properties.GetInt32Property(Container(k_unRight), vr::Prop_ControllerRoleHint_Int32), 2);
    EXPECT_EQ(
        m_properties.GetUint64Property(Container(k_unRight), vr::Prop_SupportedButtons_Uint64),
        0x700000087u);

    TRLTrackingRecord_t record = TrackingRecord(1);
    record.hands[1].ulClickMask = 1;
    record.hands[1].axes[0] = 127;
    for (int nRecord = 0; nRecord < 3; ++nRecord)
        session.DeliverTracking(record);
    EXPECT_EQ(Component(k_unRight, "/input/a/click")->flValue, 1);
    EXPECT_EQ(Component(k_unRight, "/input/trigger/value")->flValue, 1);
    EXPECT_EQ(Component(k_unLeft, "/input/x/click")->flValue, 0);
    EXPECT_EQ(session.presses[TRLPressCounter_Controller], 1u);
    record.hands[1].ulClickMask = 0;
    session.DeliverTracking(record);
    record.hands[1].ulClickMask = 1;
    session.DeliverTracking(record);
    EXPECT_EQ(session.presses[TRLPressCounter_Controller], 2u);
}

TEST_F(Hands, TheVeyraControllersFiveButtonsOfEachHandReachTheirComponents) {
    AddControllers("Veyra", "VL", "VR", "veyra_controller");
    ASSERT_FALSE(HasFatalFailure());
    // Click and touch bit i of each hand, by the hand.
    constexpr std::array<std::array<const char*, 5>, 2> k_buttons{{
        {"dpad_down", "dpad_right", "dpad_left", "dpad_up", "view"},
        {"a", "b", "x", "y", "menu"},
    }};
    TRLTrackingRecord_t record = TrackingRecord(1);
    for (size_t unBit = 0; unBit < 5; ++unBit) {
        for (TRLHandInputBlock_t& hand : record.hands) {
            hand.ulClickMask = 1u << unBit;
            hand.ulTouchMask = 1u << unBit;
        }
        session.DeliverTracking(record);
        for (int nHand = 0; nHand < 2; ++nHand) {
            const vr::TrackedDeviceIndex_t unDevice = nHand == 0 ? k_unLeft : k_unRight;
            for (size_t unButton = 0; unButton < 5; ++unButton) {
                const std::string sPath = std::string("/input/") + k_buttons[nHand][unButton];
                const float flExpected = unButton == unBit ? 1 : 0;
                ASSERT_NE(Component(unDevice, sPath + "/click"), nullptr) << sPath;
                EXPECT_EQ(Component(unDevice, sPath + "/click")->flValue, flExpected)
                    << sPath << " at bit " << unBit;
                EXPECT_EQ(Component(unDevice, sPath + "/touch")->flValue, flExpected)
                    << sPath << " at bit " << unBit;
            }
        }
    }
}

TEST_F(Hands, TouchControllersGetTheirRenderModelByHeadset) {
    struct Case_t {
        const char* pchModel;
        EClientHmdType eHeadset;
        const char* pchRenderModel;
    };
    const Case_t cases[] = {
        {"Oculus Quest2 (Right Controller)", ClientHmdType_Quest2,
         "oculus_quest2_controller_right"},
        {"Oculus Quest2 (Right Controller)", ClientHmdType_Quest3,
         "oculus_quest_plus_controller_right"},
        {"Oculus Quest Pro (Right Controller)", ClientHmdType_Quest3,
         "oculus_quest_pro_controller_right"},
        {"PICO 4 (Right Controller)", ClientHmdType_Pico4Ultra,
         "{tethra}/rendermodels/pico_4_ultra_controller_right"},
    };
    for (const Case_t& c : cases) {
        session.eHeadsetType = c.eHeadset;
        Receive(VTE_STATIC_PROPS_RIGHT, Description(c.pchModel, "R", "oculus_touch"));
        ASSERT_EQ(Controller(1).Activate(k_unRight), vr::VRInitError_None);
        EXPECT_EQ(StringProperty(k_unRight, vr::Prop_RenderModelName_String), c.pchRenderModel);
    }
}

TEST_F(Hands, AnUnknownHeadsetsControllersTakeTheirSectionsPropertiesAndOffset) {
    session.eHeadsetType = ClientHmdType_Unknown;
    session.sHeadsetModel = "Tessel One";
    const std::string sRight = "tethra_Tessel One_controller_right";
    session.settings.Set(sRight, "modelNumber", std::string("Tessel Grip R"));
    session.settings.Set(sRight, "renderModelName", std::string("{tethra}/rendermodels/tessel"));
    session.settings.Set(sRight, "providesOffsetOverride", true);
    session.settings.Set(sRight, "offsetPosY", 0.05f);
    session.settings.Set(sRight, "offsetDegX", 90.0f);
    AddControllers("Tessel Grip", "L-1", "R-1", "oculus_touch");

    EXPECT_EQ(StringProperty(k_unRight, vr::Prop_ModelNumber_String), "Tessel Grip R");
    EXPECT_EQ(StringProperty(k_unRight, vr::Prop_RenderModelName_String),
              "{tethra}/rendermodels/tessel");
    // A key the section lacks leaves the description's value.
    EXPECT_EQ(StringProperty(k_unRight, vr::Prop_ControllerType_String), "oculus_touch");
    EXPECT_TRUE(log.Contains("Unable to find override properties for unknown key: " + sRight +
                             ":controllerType"));
    EXPECT_TRUE(log.Contains("tethra_Tessel One_controller_left:modelNumber"));

    vr::HmdQuaternion_t qRotation{};
    vr::HmdVector3_t vTranslation{};
    ASSERT_TRUE(Controller(1).GetDriverFromHeadOffset(qRotation, vTranslation));
    EXPECT_NEAR(qRotation.w, std::sqrt(0.5), 1e-6);
    EXPECT_NEAR(qRotation.x, std::sqrt(0.5), 1e-6);
    EXPECT_NEAR(qRotation.y, 0, 1e-6);
    EXPECT_NEAR(qRotation.z, 0, 1e-6);
    EXPECT_FLOAT_EQ(vTranslation.v[1], 0.05f);
    EXPECT_FALSE(Controller(0).GetDriverFromHeadOffset(qRotation, vTranslation));
}

TEST_F(Hands, AnUnsupportedTypeOrAMissingDescriptionFailsActivation) {
    EXPECT_EQ(Controller(0).Activate(k_unLeft), vr::VRInitError_Driver_Unknown);
    EXPECT_TRUE(log.Contains("Error activating controller, VTE_StaticProps_t not available"));
    Receive(VTE_STATIC_PROPS_LEFT, Description("Mystery (Left Controller)", "L", "mystery"));
    EXPECT_EQ(Controller(0).Activate(k_unLeft), vr::VRInitError_Driver_Unknown);
    EXPECT_TRUE(log.Contains("Unsupported controller type \"mystery\""));
    Receive(VTE_STATIC_PROPS_LEFT, Description("Mystery (Left Controller)", "L", "onyxa_gamepad"));
    EXPECT_EQ(Controller(0).Activate(k_unLeft), vr::VRInitError_None);
    EXPECT_EQ(StringProperty(k_unLeft, vr::Prop_ControllerType_String), "veyra_controller");
    EXPECT_NE(Component(k_unLeft, "/input/dpad_up/click"), nullptr);
}

TEST_F(Hands, BothKindsRefuseActivationWithoutTheirDescriptionTypeOrModel) {
    struct Device_t {
        vr::ITrackedDeviceServerDriver& device;
        const char* pchTag;
        uint8_t unKind;
        vr::TrackedDeviceIndex_t unFirstIndex;
    };
    const Device_t devices[] = {{Controller(0), "[TRLController]", 0, 1},
                                {Tracker(0), "[TRLControllerHand]", 1, 3}};
    struct Case_t {
        const char* pchModel;
        const char* pchControllerType;
        const char* pchMissing;
    };
    const Case_t cases[] = {
        {"PICO 4 (Left Controller)", nullptr, "Prop_ControllerType_String not set"},
        {"", "pico_controller", "Prop_ModelNumber_String not set"},
    };
    for (const Device_t& d : devices) {
        EXPECT_EQ(d.device.Activate(d.unFirstIndex), vr::VRInitError_Driver_Unknown);
        EXPECT_TRUE(log.Contains(std::string(d.pchTag) +
                                 " Error activating controller, VTE_StaticProps_t not available"));
    }
    for (const Device_t& d : devices) {
        for (size_t unCase = 0; unCase < std::size(cases); ++unCase) {
            const Case_t& c = cases[unCase];
            Receive(VTE_STATIC_PROPS_LEFT,
                    Description(c.pchModel, "S-1", c.pchControllerType, d.unKind));
            // A container of its own for each case, so that no earlier write fills the gap.
            const auto unIndex = static_cast<vr::TrackedDeviceIndex_t>(d.unFirstIndex + unCase);
            EXPECT_EQ(d.device.Activate(unIndex), vr::VRInitError_Driver_Unknown) << c.pchMissing;
            EXPECT_TRUE(log.Contains(std::string(d.pchTag) + " Error activating controller, " +
                                     c.pchMissing))
                << d.pchTag << " " << c.pchMissing;
        }
    }
}

TEST_F(Hands, AHapticEventGoesToTheHeadsetAsAPulseAndARecord) {
    AddPicoControllers();
    const auto Vibrate = [&](int nHand, float flDuration, float flFrequency, float flAmplitude) {
        vr::VREvent_t event{};
        event.eType = vr::VREvent_Input_HapticVibration;
        event.data.haptic.ulComponent =
            session.input.Handle(Container(nHand == 0 ? k_unLeft : k_unRight), "/output/haptic");
        event.data.haptic.flDurationSeconds = flDuration;
        event.data.haptic.flFrequency = flFrequency;
        event.data.haptic.flAmplitude = flAmplitude;
        Controller(nHand).ProcessEvent(event);
    };
    const auto Payload = [&](size_t unRecord) {
        const TRLRecord_t& record = *session.queued.at(unRecord);
        EXPECT_EQ(record.header.unClass, TRLRecordClass_Session);
        EXPECT_EQ(record.header.unType, TRLRecordType_Haptic);
        EXPECT_EQ(record.header.usLength, 39);
        TRLHapticRecordPayload_t payload;
        std::memcpy(&payload, record.payload, sizeof(payload));
        return payload;
    };
    Vibrate(1, 2.5f, 160, 0.5f);
    Vibrate(0, 0.1f, 80, 1.0f);
    ASSERT_EQ(session.queued.size(), 2u);
    const TRLHapticRecordPayload_t first = Payload(0);
    const TRLHapticRecordPayload_t second = Payload(1);
    EXPECT_EQ(first.current.flFrequency, 160);
    EXPECT_EQ(first.current.flDuration, 2.5f);
    EXPECT_EQ(first.current.flAmplitude, 0.5f);
    EXPECT_EQ(first.current.unHand, 1);
    EXPECT_EQ(second.current.usCounter, static_cast<uint16_t>(first.current.usCounter + 1));
    EXPECT_EQ(std::memcmp(&second.previous, &first.current, sizeof(first.current)), 0);
    EXPECT_EQ(session.hapticPulses[1].usDuration, 25000);
    EXPECT_EQ(session.hapticPulses[1].usFrequency, 320);
    EXPECT_EQ(session.hapticPulses[1].unAmplitude, 127);
    EXPECT_EQ(session.hapticPulses[0].unSequence, 1);

    // Another component's vibration is not this controller's.
    vr::VREvent_t other{};
    other.eType = vr::VREvent_Input_HapticVibration;
    other.data.haptic.ulComponent = 9999;
    Controller(1).ProcessEvent(other);
    EXPECT_EQ(session.queued.size(), 2u);
}

/// The server as its watchdog sees the calling thread: each location it is told, in order.
class CWatchdogLocations final : public vr::ITrackHubInternal {
public:
    void QueueEvent(vr::EVREventType, vr::TrackedDeviceIndex_t, const vr::VREventData_t&, double,
                    uint32_t) override {}
    void SendMailboxMessage(const std::string&, const Json::Value&) override {}
    void ReportAssert(const char*, uint32_t, bool, const char*) override {}
    const char* SetThreadWatchdogLocation(const char* pchLocation) override {
        told.emplace_back(pchLocation ? pchLocation : "(none)");
        return std::exchange(pchCurrent, pchLocation);
    }

    const char* pchCurrent = "Driver frames";
    std::vector<std::string> told;
};

TEST_F(Hands, AVibrationIsHandledUnderItsOwnLocationOnTheServersWatchdog) {
    CWatchdogLocations server;
    InitInterfaceContext(
        [&](const char* pchVersion) -> void* {
            return std::string_view(pchVersion) == vr::ITrackHubInternal_Version ? &server
                                                                                 : nullptr;
        },
        false);
    AddPicoControllers();
    vr::VREvent_t event{};
    event.eType = vr::VREvent_Input_HapticVibration;
    event.data.haptic.ulComponent = session.input.Handle(Container(k_unRight), "/output/haptic");
    event.data.haptic.flDurationSeconds = 0.1f;
    Controller(1).ProcessEvent(event);
    ClearInterfaceContext();

    EXPECT_EQ(session.hapticPulses[1].usDuration, 1000);
    EXPECT_EQ(server.told,
              (std::vector<std::string>{"TRLControllerDriver::ProcessEvent", "Driver frames"}));
    EXPECT_STREQ(server.pchCurrent, "Driver frames");
}

TEST_F(Hands, WantingHandTrackingSwitchesTheHandToItsTracker) {
    AddPicoControllers();
    AddHandTrackers();
    TRLTrackingRecord_t record = TrackingRecord(1);
    record.hands[0].unWantedKind = TRLControllerKind_HandTracking;
    record.hands[0].ulClickMask = 1; // index pinch
    session.DeliverTracking(record);
    EXPECT_EQ(session.ActiveKind(0), TRLControllerKind_HandTracking);
    EXPECT_EQ(session.ActiveKind(1), TRLControllerKind_Controller);
    EXPECT_FALSE(session.host.poses.at(k_unLeft).bConnected);
    EXPECT_EQ(Component(3, "/input/index_pinch/click")->flValue, 1);
    EXPECT_EQ(Component(k_unLeft, "/input/x/click")->nUpdates, 0);

    Tracker(0).OnHandRecord(HandRecord(0, 0x22 | TRLHandRecord_t::Gesture_System));
    Tracker(1).OnHandRecord(HandRecord(1, TRLHandRecord_t::Gesture_System));
    for (const char* pchGesture : {"/input/index_point/", "/input/middle_pinch/"}) {
        EXPECT_EQ(Component(3, std::string(pchGesture) + "value")->flValue, 1) << pchGesture;
        EXPECT_EQ(Component(3, std::string(pchGesture) + "click")->flValue, 1) << pchGesture;
    }
    EXPECT_EQ(Component(3, "/input/ring_pinch/click")->flValue, 0);
    EXPECT_EQ(Component(3, "/input/system/click")->flValue, 1);
    EXPECT_EQ(Component(4, "/input/system/click")->nUpdates, 0);
    const auto* pTip = Component(3, "/pose/tip");
    EXPECT_FLOAT_EQ(pTip->pose.m[0][3], 0.1f);
    EXPECT_FLOAT_EQ(pTip->pose.m[2][3], 0.3f);
    const auto* pGrip = Component(3, "/pose/grip");
    EXPECT_FLOAT_EQ(pGrip->pose.m[0][0], -1);
    EXPECT_FLOAT_EQ(pGrip->pose.m[0][3], -0.1f);
    const auto* pSkeleton = Component(3, "/input/skeleton/left");
    EXPECT_EQ(pSkeleton->bones.size(), 31u);
    EXPECT_EQ(pSkeleton->nSkeletonUpdates, 2);
    EXPECT_EQ(StringProperty(3, vr::Prop_InputProfilePath_String),
              "{tethra}/input/trl_hand_interaction_augmented_input_profile.json");

    // A record without its skeleton bit leaves the skeleton as it was.
    TRLHandRecord_t bare = HandRecord(0, 0);
    bare.unHandByte = 0;
    Tracker(0).OnHandRecord(bare);
    EXPECT_EQ(pSkeleton->nSkeletonUpdates, 2);
}

TEST_F(Hands, WithHandTrackingOffNoTrackerIsAddedAndTheControllersStayLive) {
    session.bHandTracking = false;
    Receive(VTE_STATIC_PROPS_LEFT, Description("Tethra Hand Tracker (Left Hand)", "HL",
                                               "trl_hand_interaction_augmented", 1));
    EXPECT_EQ(AddedSerials("HL"), 0u);
    EXPECT_TRUE(log.Contains("Not enabling hand tracking as it was disabled in settings."));
    AddPicoControllers();
    TRLTrackingRecord_t record = TrackingRecord(1);
    record.hands[0].unWantedKind = TRLControllerKind_HandTracking;
    session.DeliverTracking(record);
    session.activeKinds = {TRLControllerKind_Controller, TRLControllerKind_Controller};
    record.hands[0].unWantedKind = TRLControllerKind_Controller;
    record.hands[0].ulClickMask = 1;
    session.DeliverTracking(record);
    EXPECT_EQ(session.ActiveKind(0), TRLControllerKind_Controller);
    EXPECT_EQ(Component(k_unLeft, "/input/x/click")->flValue, 1);
}
