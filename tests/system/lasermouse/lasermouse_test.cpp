#include "support/sceneapp/sceneapp.h"
#include "support/system/laser.h"
#include "support/system/runningsystem.h"
#include "tandril/internal/inputinternal.h"
#include "tandril/settings.h"
#include "tandril/tandril_api.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/mailbox/vrmailbox.h"
#include "vrcommon/math/matrix34.h"
#include "vrcommon/sharedstate/fademessages.h"
#include "vrcommon/sharedstate/systemlayerstate.h"
#include "vrcore/process.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <optional>

using namespace support;
using namespace vr;

namespace {

constexpr float k_flTargetDistance = 1.5f; ///< Along the controller's ray.
constexpr uint32_t k_unSide = 64;
constexpr Rgba_t k_grey{90, 90, 90, 255};

/// Plays the dashboard's user interface: it hears the requests to show and hide the dashboard, and
/// reports what it shows.
class DashboardUI {
public:
    DashboardUI() {
        InitInterfaceContext(
            [](const char* pchName) { return VR_GetGenericInterface(pchName, nullptr); }, false);
        EXPECT_EQ(m_mailbox.Register(k_pchDashboardMailbox), VRMailboxError_None);
        for (const char* pchType : {"show_dashboard_requested", "hide_dashboard_requested"})
            m_mailbox.RegisterHandler(
                pchType, [this](const Json::Value& message) { m_requests.push_back(message); });
    }
    ~DashboardUI() {
        m_mailbox.Unregister();
        ClearInterfaceContext();
    }

    /// The next request, once one comes.
    std::optional<Json::Value> WaitForRequest() {
        if (!WaitFor([&] {
                m_mailbox.PumpMessages();
                return !m_requests.empty();
            }))
            return std::nullopt;
        Json::Value request = m_requests.front();
        m_requests.pop_front();
        return request;
    }

    /// Whether a request has come by now.
    bool HasRequest() {
        m_mailbox.PumpMessages();
        return !m_requests.empty();
    }

    /// Replaces the scene that the overlay of that key shows, as the dashboard's pages do.
    void SendScene(const char* pchOwnerKey, const Json::Value& scene) {
        Json::Value message;
        message["type"] = "update_scene_graph";
        message["owning_overlay_key"] = pchOwnerKey;
        message["scene_graph"] = scene;
        EXPECT_EQ(m_mailbox.SendJsonMessage(k_pchSystemLayerMailbox, message), VRMailboxError_None);
    }

    /// Gives the gamepad's input to the overlay of that key, or takes it back.
    void SetGamepadFocus(bool bEnable, const char* pchOverlayKey) {
        Json::Value message;
        message["type"] = "set_laser_mouse_gamepad_focus";
        message["enable"] = bEnable;
        message["sOverlayKey"] = pchOverlayKey;
        EXPECT_EQ(m_mailbox.SendJsonMessage(k_pchSystemLayerMailbox, message), VRMailboxError_None);
    }

private:
    CVRMailbox m_mailbox;
    std::deque<Json::Value> m_requests;
};

/// With no scene application, the test's process is an overlay application, and the right
/// controller rests ahead of the head, pointing forward.
class LaserMouse : public RunningSystem {
protected:
    void SetUp() override {
        RunningSystem::SetUp();
        ASSERT_EQ(VR_Init(VRApplication_Overlay), VRInitError_None);
        ASSERT_NE(SceneMixer(), nullptr);
        ASSERT_TRUE(WaitFor([this] {
            return GetDevicePose(k_unTrackedDeviceIndex_Hmd).bPoseIsValid &&
                   (!m_bControllers || GetDevicePose(k_unRightController).bPoseIsValid);
        }));
    }

    /// Starts the headset alone, from the constructor of a subclass.
    void LeaveOutControllers() {
        SetSetting("driver_null", "controllers", false);
        m_bControllers = false;
    }
    ~LaserMouse() override { VR_ShutdownInternal(); }

    /// An interactive grey overlay, facing the controller across its ray, that hears the mouse in
    /// units of 800 by 600, with any further flags.
    VROverlayHandle_t ShowTarget(std::initializer_list<VROverlayFlags> extraFlags = {}) {
        VROverlayHandle_t ulOverlay = 0;
        const std::vector<Rgba_t> pixels(k_unSide * k_unSide, k_grey);
        const HmdMatrix34_t xfTarget =
            GetRightLaserTip() * Matrix34_FromTranslation({{0, 0, -k_flTargetDistance}});
        const HmdVector2_t vMouseScale{{800, 600}};
        EXPECT_EQ(VROverlay()->CreateOverlay("test.target", "Target", &ulOverlay),
                  VROverlayError_None);
        for (const EVROverlayError eError :
             {VROverlay()->SetOverlayRaw(ulOverlay, pixels.data(), k_unSide, k_unSide, 4),
              VROverlay()->SetOverlayWidthInMeters(ulOverlay, 1),
              VROverlay()->SetOverlayInputMethod(ulOverlay, VROverlayInputMethod_Mouse),
              VROverlay()->SetOverlayMouseScale(ulOverlay, &vMouseScale),
              VROverlay()->SetOverlayFlag(ulOverlay,
                                          VROverlayFlags_MakeOverlaysInteractiveIfVisible, true),
              VROverlay()->SetOverlayTransformAbsolute(ulOverlay, TrackingUniverseStanding,
                                                       &xfTarget),
              VROverlay()->ShowOverlay(ulOverlay)})
            EXPECT_EQ(eError, VROverlayError_None);
        for (const VROverlayFlags eFlag : extraFlags)
            EXPECT_EQ(VROverlay()->SetOverlayFlag(ulOverlay, eFlag, true), VROverlayError_None);
        return ulOverlay;
    }

    /// A grey page of its own scene, 1 m wide and facing the user from 2 m ahead, x metres to the
    /// right of the head, that may capture the laser. It makes no laser appear by itself.
    VROverlayHandle_t ShowCaptureTarget(DashboardUI& page, float flRight) {
        VROverlayHandle_t ulOverlay = 0;
        const std::vector<Rgba_t> pixels(k_unSide * k_unSide, k_grey);
        const HmdVector2_t vMouseScale{{800, 600}};
        EXPECT_EQ(VROverlay()->CreateOverlay("test.capture", "Capture", &ulOverlay),
                  VROverlayError_None);
        for (const EVROverlayError eError :
             {VROverlay()->SetOverlayRaw(ulOverlay, pixels.data(), k_unSide, k_unSide, 4),
              VROverlay()->SetOverlayInputMethod(ulOverlay, VROverlayInputMethod_Mouse),
              VROverlay()->SetOverlayMouseScale(ulOverlay, &vMouseScale),
              VROverlay()->SetOverlayFlag(ulOverlay, VROverlayFlags_EnableControlBar, true)})
            EXPECT_EQ(eError, VROverlayError_None);
        const HmdVector3_t vHead = Matrix34_GetTranslation(
            GetDevicePose(k_unTrackedDeviceIndex_Hmd).xfDeviceToAbsoluteTracking);
        Json::Value scene;
        scene["type"] = "transform";
        scene["properties"]["sgid"] = 1;
        for (const float flCoordinate : {vHead.v[0] + flRight, vHead.v[1], vHead.v[2] - 2})
            scene["properties"]["translation"].append(flCoordinate);
        Json::Value& panel = scene["children"][0];
        panel["type"] = "panel";
        panel["properties"]["sgid"] = 2;
        panel["properties"]["key"] = "test.capture";
        panel["properties"]["width"] = 1;
        panel["properties"]["interactive"] = true;
        panel["properties"]["allow-input-capture"] = true;
        page.SendScene("test.capture", scene);
        return ulOverlay;
    }

    /// The next event of that type, dropping those before it; all zero when none comes.
    static VREvent_t WaitForOverlayEvent(VROverlayHandle_t ulOverlay, EVREventType eType) {
        VREvent_t event{};
        return WaitFor([&] { return PollForEvent(ulOverlay, eType, event); }) ? event : VREvent_t{};
    }

    /// Polls the overlay's events up to one of that type, dropping those before it.
    static bool PollForEvent(VROverlayHandle_t ulOverlay, EVREventType eType, VREvent_t& event) {
        while (VROverlay()->PollNextOverlayEvent(ulOverlay, &event, sizeof(event))) {
            if (event.eType == eType)
                return true;
        }
        return false;
    }

    /// A button of the right controller, as its owner presses it.
    void Press(const std::string& sInput, bool bDown) {
        ASSERT_TRUE(PressButton(k_unRightController, sInput, bDown));
    }

    /// Returns once the compositor has read its input again, so that the next press counts.
    static void WaitForNextFrames() {
        const uint64_t ulNumber = GetHeadsetPicture().value_or(HeadsetPicture_t{}).ulNumber;
        ASSERT_TRUE(WaitForHeadsetPicture(
            [&](const HeadsetPicture_t& picture) { return picture.ulNumber > ulNumber + 1; }));
    }

private:
    bool m_bControllers = true;
};

/// The mouse position of an event, and its button.
std::tuple<float, float, uint32_t> MouseOf(const VREvent_t& event) {
    return {event.data.mouse.x, event.data.mouse.y, event.data.mouse.eButton};
}

TEST_F(LaserMouse, AClickOnAnInteractiveOverlayReachesItsOwnerWhereTheLaserAims) {
    const VROverlayHandle_t ulOverlay = ShowTarget();

    const VREvent_t enter = WaitForOverlayEvent(ulOverlay, VREvent_FocusEnter);
    ASSERT_EQ(enter.eType, VREvent_FocusEnter);
    EXPECT_EQ(enter.data.overlay.ulOverlayHandle, ulOverlay);
    const VREvent_t move = WaitForOverlayEvent(ulOverlay, VREvent_MouseMove);
    ASSERT_EQ(move.eType, VREvent_MouseMove);
    EXPECT_NEAR(move.data.mouse.x, 400, 0.5f);
    EXPECT_NEAR(move.data.mouse.y, 300, 0.5f);
    EXPECT_EQ(move.unDeviceIndex, k_unRightController);

    Press("trigger", true);
    const VREvent_t down = WaitForOverlayEvent(ulOverlay, VREvent_MouseButtonDown);
    Press("trigger", false);
    const VREvent_t up = WaitForOverlayEvent(ulOverlay, VREvent_MouseButtonUp);
    for (const VREvent_t& button : {down, up}) {
        const auto [x, y, unButton] = MouseOf(button);
        EXPECT_NEAR(x, 400, 0.5f);
        EXPECT_NEAR(y, 300, 0.5f);
        EXPECT_EQ(unButton, VRMouseButton_Left);
    }
    EXPECT_EQ(down.eType, VREvent_MouseButtonDown);
    EXPECT_EQ(up.eType, VREvent_MouseButtonUp);
}

/// What an input of the controller that aims at an overlay sends to its owner: the event that
/// its press gives, and the one that its release gives, if any.
struct LaserInputCase_t {
    const char* pchName;
    const char* pchPress;
    const char* pchRelease;
    EVREventType ePressEvent;
    std::optional<EVREventType> eReleaseEvent;
    std::function<void(const VREvent_t&)> checkPress;
};

void ExpectMouseAtCentre(const VREvent_t& event, EVRMouseButton eButton) {
    EXPECT_NEAR(event.data.mouse.x, 400, 0.5f);
    EXPECT_NEAR(event.data.mouse.y, 300, 0.5f);
    EXPECT_EQ(event.data.mouse.eButton, eButton);
    EXPECT_EQ(event.data.mouse.unCursorIndex, 0u);
}

void ExpectScrollUp(const VREvent_t& event) {
    EXPECT_FLOAT_EQ(event.data.scroll.flDeltaX, 0);
    EXPECT_FLOAT_EQ(event.data.scroll.flDeltaY, 1);
    EXPECT_NEAR(event.data.scroll.flViewportScale, 1, 0.001f);
    EXPECT_EQ(event.data.scroll.unCursorIndex, 0u);
}

const LaserInputCase_t k_laserInputs[] = {
    {"right click", "/input/b/click 1", "/input/b/click 0", VREvent_MouseButtonDown,
     VREvent_MouseButtonUp,
     [](const VREvent_t& event) { ExpectMouseAtCentre(event, VRMouseButton_Right); }},
    {"enter", "/input/a/click 1", "/input/a/click 0", VREvent_ButtonPress, VREvent_ButtonUnpress,
     [](const VREvent_t& event) { EXPECT_EQ(event.data.button.eButton, 7); }},
    {"discrete scroll", "/input/thumbstick/y 1", "/input/thumbstick/y 0", VREvent_ScrollDiscrete,
     std::nullopt, ExpectScrollUp},
    {"smooth scroll", "/input/thumbstick/y 1", "/input/thumbstick/y 0", VREvent_ScrollSmooth,
     std::nullopt, ExpectScrollUp},
    {"touchpad", "/input/thumbstick/touch 1 /input/thumbstick/x 0.5 /input/thumbstick/y -0.25",
     "/input/thumbstick/touch 0 /input/thumbstick/x 0 /input/thumbstick/y 0", VREvent_TouchPadMove,
     VREvent_TouchPadMove,
     [](const VREvent_t& event) {
         EXPECT_TRUE(event.data.touchPad.bFingerDown);
         EXPECT_GE(event.data.touchPad.flSecondsFingerDown, 0);
         EXPECT_FLOAT_EQ(event.data.touchPad.flCurrentX, 0.5f);
         EXPECT_FLOAT_EQ(event.data.touchPad.flCurrentY, -0.25f);
     }},
    {"mouse position lock", "/input/grip/click 1", "/input/grip/click 0", VREvent_LockMousePosition,
     VREvent_UnlockMousePosition,
     [](const VREvent_t& event) {
         // The texture coordinates of the aimed point stand in the mouse position.
         EXPECT_NEAR(event.data.mouse.x, 0.5f, 0.01f);
         EXPECT_NEAR(event.data.mouse.y, 0.5f, 0.01f);
         EXPECT_EQ(event.data.mouse.eButton, VRMouseButton_Left);
     }},
};

TEST_F(LaserMouse, EachInputOfTheAimingControllerReachesTheOverlaysOwner) {
    const VROverlayHandle_t ulOverlay = ShowTarget(
        {VROverlayFlags_SendVRDiscreteScrollEvents, VROverlayFlags_SendVRSmoothScrollEvents,
         VROverlayFlags_SendVRTouchpadEvents, VROverlayFlags_EnableClickStabilization});
    ASSERT_EQ(WaitForOverlayEvent(ulOverlay, VREvent_FocusEnter).eType, VREvent_FocusEnter);

    for (const LaserInputCase_t& input : k_laserInputs) {
        SCOPED_TRACE(input.pchName);
        // What the rows before sent stays behind.
        VREvent_t earlier{};
        while (VROverlay()->PollNextOverlayEvent(ulOverlay, &earlier, sizeof(earlier))) {
        }
        ASSERT_EQ(DebugRequest(k_unRightController, std::string("input ") + input.pchPress), "ok");
        const VREvent_t press = WaitForOverlayEvent(ulOverlay, input.ePressEvent);
        ASSERT_EQ(press.eType, input.ePressEvent);
        input.checkPress(press);
        ASSERT_EQ(DebugRequest(k_unRightController, std::string("input ") + input.pchRelease),
                  "ok");
        if (input.eReleaseEvent) {
            EXPECT_EQ(WaitForOverlayEvent(ulOverlay, *input.eReleaseEvent).eType,
                      *input.eReleaseEvent);
        }
        WaitForNextFrames();
    }
}

TEST_F(LaserMouse, AButtonHeldOnAnOverlayIsLetGoBeforeTheFocusLeavesWhenTheOverlayGoes) {
    const VROverlayHandle_t ulOverlay = ShowTarget();
    ASSERT_EQ(WaitForOverlayEvent(ulOverlay, VREvent_FocusEnter).eType, VREvent_FocusEnter);
    Press("trigger", true);
    ASSERT_EQ(WaitForOverlayEvent(ulOverlay, VREvent_MouseButtonDown).eType,
              VREvent_MouseButtonDown);

    ASSERT_EQ(VROverlay()->HideOverlay(ulOverlay), VROverlayError_None);
    // The mouse events, in order, up to the focus leaving.
    std::vector<VREvent_t> events;
    ASSERT_TRUE(WaitFor([&] {
        VREvent_t event{};
        while (VROverlay()->PollNextOverlayEvent(ulOverlay, &event, sizeof(event))) {
            if (event.eType >= VREvent_MouseMove && event.eType <= VREvent_FocusLeave)
                events.push_back(event);
            if (event.eType == VREvent_FocusLeave)
                return true;
        }
        return false;
    }));
    Press("trigger", false);
    ASSERT_GE(events.size(), 2u);
    const VREvent_t& up = events[events.size() - 2];
    ASSERT_EQ(up.eType, VREvent_MouseButtonUp);
    EXPECT_EQ(MouseOf(up), std::make_tuple(0.0f, 0.0f, uint32_t{VRMouseButton_Left}));
}

TEST_F(LaserMouse, TheHeadsetHearsWhereInItsOwnFrameTheLeftButtonWentDownAndUp) {
    const HmdVector3_t vHit =
        Matrix34_TransformPoint(GetRightLaserTip(), {{0, 0, -k_flTargetDistance}});
    const VROverlayHandle_t ulOverlay = ShowTarget();
    ASSERT_EQ(WaitForOverlayEvent(ulOverlay, VREvent_FocusEnter).eType, VREvent_FocusEnter);
    ASSERT_EQ(DebugRequest(k_unTrackedDeviceIndex_Hmd, "clicks"), "none");
    Press("trigger", true);
    ASSERT_EQ(WaitForOverlayEvent(ulOverlay, VREvent_MouseButtonDown).eType,
              VREvent_MouseButtonDown);
    Press("trigger", false);
    ASSERT_EQ(WaitForOverlayEvent(ulOverlay, VREvent_MouseButtonUp).eType, VREvent_MouseButtonUp);

    std::string sClicks;
    ASSERT_TRUE(WaitFor([&] {
        const std::string sMore = DebugRequest(k_unTrackedDeviceIndex_Hmd, "clicks");
        if (sMore != "none")
            sClicks += sMore + "\n";
        return std::ranges::count(sClicks, '\n') >= 2;
    }));
    const HmdVector3_t vInHead = Matrix34_TransformPoint(
        Matrix34_InvertRigid(GetDevicePose(k_unTrackedDeviceIndex_Hmd).xfDeviceToAbsoluteTracking),
        vHit);
    for (const char* pchEvent : {"event=301 ", "event=302 "}) {
        const size_t unAt = sClicks.find(pchEvent);
        ASSERT_NE(unAt, std::string::npos) << sClicks;
        const std::string sLine = sClicks.substr(unAt, sClicks.find('\n', unAt) - unAt);
        float x = 0, y = 0, z = 0;
        ASSERT_EQ(std::sscanf(sLine.c_str() + std::strlen(pchEvent), "x=%f y=%f z=%f", &x, &y, &z),
                  3)
            << sLine;
        EXPECT_NEAR(x, vInHead.v[0], 0.005f) << sLine;
        EXPECT_NEAR(y, vInHead.v[1], 0.005f) << sLine;
        EXPECT_NEAR(z, vInHead.v[2], 0.005f) << sLine;
    }
}

TEST_F(LaserMouse, TheOwnerOfTheAimedOverlayShakesTheControllerThatAimsAtIt) {
    const VROverlayHandle_t ulOverlay = ShowTarget();
    ASSERT_EQ(WaitForOverlayEvent(ulOverlay, VREvent_FocusEnter).eType, VREvent_FocusEnter);
    ASSERT_EQ(DebugRequest(k_unRightController, "haptics"), "none");
    ASSERT_EQ(VROverlay()->TriggerLaserMouseHapticVibration(ulOverlay, 0.25f, 160, 0.5f),
              VROverlayError_None);
    std::string sVibrations;
    EXPECT_TRUE(WaitFor([&] {
        sVibrations = DebugRequest(k_unRightController, "haptics");
        return sVibrations != "none";
    }));
    EXPECT_EQ(sVibrations, "duration=0.25 frequency=160 amplitude=0.5");
}

TEST_F(LaserMouse, TheBeamIsDrawnFromTheControllerToTheOverlayItHits) {
    const HmdMatrix34_t xfTip = GetRightLaserTip();
    ShowTarget();

    // Points of the beam between the controller and the overlay, and beyond the overlay where no
    // beam is, as the head sees them.
    const HmdMatrix34_t xfHeadFromStanding =
        Matrix34_InvertRigid(GetDevicePose(k_unTrackedDeviceIndex_Hmd).xfDeviceToAbsoluteTracking);
    const auto InHead = [&](float flAlongRay) {
        return Matrix34_TransformPoint(xfHeadFromStanding,
                                       Matrix34_TransformPoint(xfTip, {{0, 0, -flAlongRay}}));
    };
    const auto IsBeam = [](Rgba_t pixel) { return pixel.b > 120 && pixel.b > pixel.r + 60; };
    const auto CountBeam = [&](const HeadsetPicture_t& picture) {
        int nOnBeam = 0;
        for (const float flAlong : {0.3f, 0.4f, 0.5f, 0.6f, 0.7f})
            nOnBeam += IsBeam(GetHeadPointPixel(picture, *VRSystem(), Eye_Left, InHead(flAlong)));
        return nOnBeam;
    };
    const auto picture = WaitForHeadsetPicture([&](const HeadsetPicture_t& each) {
        return CountBeam(each) >= 4 &&
               GetHeadPointPixel(each, *VRSystem(), Eye_Left, InHead(k_flTargetDistance + 0.4f))
                   .IsNear(k_grey, 40);
    });
    ASSERT_TRUE(picture) << "beam pixel "
                         << GetHeadPointPixel(*GetHeadsetPicture(), *VRSystem(), Eye_Left,
                                              InHead(0.5f));
}

TEST_F(LaserMouse, WithLaserDebuggingTheAimedOverlaysOutlineIsDrawn) {
    ShowTarget();
    // Up and to the left of the target's centre, where neither the laser's cursor nor its beam
    // is once it aims there: a picture of the centre would show the target only until then.
    const HmdVector3_t vTargetInHead = Matrix34_TransformPoint(
        Matrix34_InvertRigid(GetDevicePose(k_unTrackedDeviceIndex_Hmd).xfDeviceToAbsoluteTracking),
        Matrix34_TransformPoint(GetRightLaserTip(), {{-0.25f, 0.25f, -k_flTargetDistance}}));
    // The outline's green, which nothing else in the picture has.
    const auto CountOutline = [](const HeadsetPicture_t& picture) {
        size_t unOutline = 0;
        for (uint32_t y = 0; y < picture.unHeight; ++y) {
            for (uint32_t x = 0; x < picture.unWidth / 2; ++x)
                unOutline += picture.At(x, y).IsNear({51, 255, 51, 255}, 40);
        }
        return unOutline;
    };
    const auto before = WaitForHeadsetPicture([&](const HeadsetPicture_t& each) {
        return GetHeadPointPixel(each, *VRSystem(), Eye_Left, vTargetInHead).IsNear(k_grey, 40);
    });
    if (!before) {
        const auto last = GetHeadsetPicture();
        ASSERT_TRUE(last) << "the headset shows no picture";
        FAIL() << "the target did not show: "
               << GetHeadPointPixel(*last, *VRSystem(), Eye_Left, vTargetInHead);
    }
    EXPECT_EQ(CountOutline(*before), 0u);

    EVRSettingsError eError = VRSettingsError_None;
    VRSettings()->SetBool("userinterface", "laserMouseDebugging", true, &eError);
    ASSERT_EQ(eError, VRSettingsError_None);
    EXPECT_TRUE(WaitForHeadsetPicture([&](const HeadsetPicture_t& each) {
        return CountOutline(each) > 20;
    })) << "no outline was drawn around the aimed overlay";
}

/// The system's first start on the simulated headset, whose own play area it uses.
class LaserMouseOnFirstStart : public LaserMouse {
protected:
    LaserMouseOnFirstStart() {
        SetSetting("lumetra", "haveStartedTutorialForNativeChaperoneDriver", false);
    }
};

TEST_F(LaserMouseOnFirstStart, OpeningTheDashboardEndsTheTutorialForGood) {
    DashboardUI dashboard;
    // With no scene application the tutorial shows at once, and waits for the dashboard.
    ASSERT_TRUE(WaitForLog("scenemixer.txt", "Showing dashboard tutorial overlay"));
    EXPECT_FALSE(dashboard.HasRequest());

    Press("system", true);
    const auto show = dashboard.WaitForRequest();
    Press("system", false);
    ASSERT_TRUE(show);
    EXPECT_EQ((*show)["type"].asString(), "show_dashboard_requested");
    EXPECT_TRUE(WaitForLog("scenemixer.txt", "Dismissing dashboard tutorial overlay."));
    EXPECT_TRUE(WaitFor([] {
        return VRSettings()->GetBool("lumetra", "haveStartedTutorialForNativeChaperoneDriver");
    }));
}

/// Who takes the laser over for a page that allows it: the head of a headset without controllers,
/// that looks at it and clicks the headset, or a hand that points at what the eyes look at and
/// pulls its trigger. (With controllers, the laser that the head captured would go to the right
/// hand in its first frame.) Each lets go with a click on nothing, or, where the settings say that
/// such a click does not dismiss it, as soon as it points at nothing.
struct CaptureCase_t {
    const char* pchName;
    bool bControllers;
    bool bDismissOnClick;
    TrackedDeviceIndex_t unCapturing;
    const char* pchClick; ///< The input that clicks, with no value.
    float flTargetRight;  ///< Metres to the right of the head.
    std::vector<std::pair<TrackedDeviceIndex_t, const char*>> placing;
    const char* pchTurnAway;
    bool bAsksForTheDashboard; ///< As a click on nothing with the head does.
};

// The head looks straight ahead and misses the page to its right, which the eyes look at.
const CaptureCase_t k_pointing{.pchName = "pointing",
                               .bControllers = true,
                               .bDismissOnClick = true,
                               .unCapturing = k_unRightController,
                               .pchClick = "/input/trigger/click",
                               .flTargetRight = 1.2f,
                               .placing = {{k_unTrackedDeviceIndex_Hmd, "gaze 1.2 0 -2"},
                                           {k_unRightController, "pose 1.2 1.5 -0.5"}},
                               .pchTurnAway = "pose 1.2 1.5 -0.5 90 0 0",
                               .bAsksForTheDashboard = false};

/// The same hand where a click on nothing does not dismiss the capture.
CaptureCase_t UntilItPointsAway(CaptureCase_t pointing) {
    pointing.pchName = "pointingUntilItPointsAway";
    pointing.bDismissOnClick = false;
    return pointing;
}

const CaptureCase_t k_captures[] = {
    {.pchName = "looking",
     .bControllers = false,
     .bDismissOnClick = true,
     .unCapturing = k_unTrackedDeviceIndex_Hmd,
     .pchClick = "/input/select/click",
     .flTargetRight = 0,
     .placing = {},
     .pchTurnAway = "pose 0 1.6 0 90 0 0",
     .bAsksForTheDashboard = true},
    k_pointing,
    UntilItPointsAway(k_pointing),
};

class InputCapture : public LaserMouse, public testing::WithParamInterface<CaptureCase_t> {
protected:
    InputCapture() {
        if (!GetParam().bControllers)
            LeaveOutControllers();
        if (!GetParam().bDismissOnClick)
            SetSetting("dashboard", "inputCaptureDismissOnClick", false);
    }

    /// Clicks with the device until the condition holds, since a click counts only once the
    /// laser mouse has seen the button up on the page.
    bool ClickUntil(const std::function<bool()>& isDone) {
        const CaptureCase_t& capture = GetParam();
        return WaitFor([&] {
            for (const char* pchValue : {" 1", " 0"}) {
                EXPECT_EQ(DebugRequest(capture.unCapturing,
                                       std::string("input ") + capture.pchClick + pchValue),
                          "ok");
                WaitForNextFrames();
            }
            return isDone();
        });
    }

    /// Clicks until the page hears an event of that type; all zero when none comes.
    VREvent_t ClickUntilEvent(VROverlayHandle_t ulOverlay, EVREventType eType) {
        VREvent_t event{};
        return ClickUntil([&] { return PollForEvent(ulOverlay, eType, event); }) ? event
                                                                                 : VREvent_t{};
    }
};

TEST_P(InputCapture, ThePageTakesTheLaserWithAClickAndLetsItGoAsTheSettingsSay) {
    const CaptureCase_t& capture = GetParam();
    DashboardUI page;
    for (const auto& [unDevice, pchRequest] : capture.placing)
        ASSERT_EQ(DebugRequest(unDevice, pchRequest), "ok");
    const VROverlayHandle_t ulOverlay = ShowCaptureTarget(page, capture.flTargetRight);

    // No laser is wanted, so nothing reaches the page before it captures.
    WaitForNextFrames();
    VREvent_t event{};
    while (VROverlay()->PollNextOverlayEvent(ulOverlay, &event, sizeof(event)))
        EXPECT_NE(event.eType, VREvent_MouseMove);

    const VREvent_t enter = ClickUntilEvent(ulOverlay, VREvent_FocusEnter);
    ASSERT_EQ(enter.eType, VREvent_FocusEnter);
    EXPECT_TRUE(WaitForLog("scenemixer.txt",
                           "InputCapture: owner: " + std::to_string(ProcessGetCurrentId())));
    const VREvent_t move = WaitForOverlayEvent(ulOverlay, VREvent_MouseMove);
    ASSERT_EQ(move.eType, VREvent_MouseMove);
    EXPECT_EQ(move.unDeviceIndex, capture.unCapturing);
    const VREvent_t down = ClickUntilEvent(ulOverlay, VREvent_MouseButtonDown);
    ASSERT_EQ(down.eType, VREvent_MouseButtonDown);
    EXPECT_EQ(down.data.mouse.eButton, VRMouseButton_Left);

    ASSERT_EQ(DebugRequest(capture.unCapturing, capture.pchTurnAway), "ok");
    ASSERT_EQ(WaitForOverlayEvent(ulOverlay, VREvent_FocusLeave).eType, VREvent_FocusLeave);
    if (capture.bDismissOnClick) {
        EXPECT_TRUE(ClickUntil([&] {
            return ReadFile(LogPath("scenemixer.txt")).find("InputCapture: Cleared") !=
                   std::string::npos;
        }));
    } else {
        EXPECT_TRUE(WaitForLog("scenemixer.txt", "InputCapture: Cleared"));
    }
    if (capture.bAsksForTheDashboard) {
        const auto show = page.WaitForRequest();
        ASSERT_TRUE(show);
        EXPECT_EQ((*show)["type"].asString(), "show_dashboard_requested");
    }
}

TEST_P(InputCapture, TheGamepadsFocusSetsTheCaptureAsideAndGivesItBack) {
    const CaptureCase_t& capture = GetParam();
    DashboardUI page;
    for (const auto& [unDevice, pchRequest] : capture.placing)
        ASSERT_EQ(DebugRequest(unDevice, pchRequest), "ok");
    const VROverlayHandle_t ulOverlay = ShowCaptureTarget(page, capture.flTargetRight);
    ASSERT_EQ(ClickUntilEvent(ulOverlay, VREvent_FocusEnter).eType, VREvent_FocusEnter);
    const std::string sOwner = "InputCapture: owner: " + std::to_string(ProcessGetCurrentId());
    ASSERT_TRUE(WaitForLog("scenemixer.txt", sOwner));

    // The laser leaves the page, and the gamepad's focus comes to it.
    page.SetGamepadFocus(true, "test.capture");
    EXPECT_EQ(WaitForOverlayEvent(ulOverlay, VREvent_FocusLeave).eType, VREvent_FocusLeave);
    EXPECT_EQ(WaitForOverlayEvent(ulOverlay, VREvent_FocusEnter).eType, VREvent_FocusEnter);
    EXPECT_TRUE(WaitForLog("scenemixer.txt", "InputCapture: Cleared"));

    page.SetGamepadFocus(false, "test.capture");
    const VREvent_t move = WaitForOverlayEvent(ulOverlay, VREvent_MouseMove);
    ASSERT_EQ(move.eType, VREvent_MouseMove);
    EXPECT_EQ(move.unDeviceIndex, capture.unCapturing);
    EXPECT_TRUE(WaitFor([&] {
        const std::string sLog = ReadFile(LogPath("scenemixer.txt"));
        return sLog.find(sOwner, sLog.find("InputCapture: Cleared")) != std::string::npos;
    })) << "the capture did not come back";
}

INSTANTIATE_TEST_SUITE_P(BySource, InputCapture, testing::ValuesIn(k_captures),
                         [](const auto& info) { return std::string(info.param.pchName); });

} // namespace
