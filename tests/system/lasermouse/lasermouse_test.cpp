#include "support/sceneapp/sceneapp.h"
#include "support/system/runningsystem.h"
#include "tandril/internal/inputinternal.h"
#include "tandril/tandril_api.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/mailbox/vrmailbox.h"
#include "vrcommon/math/matrix34.h"
#include "vrcommon/sharedstate/fademessages.h"
#include "vrcommon/sharedstate/systemlayerstate.h"

#include <deque>

using namespace support;
using namespace vr;

namespace {

constexpr TrackedDeviceIndex_t k_unRightController = 2;
constexpr float k_flTargetDistance = 1.5f; ///< Along the controller's ray.
constexpr uint32_t k_unSide = 64;
constexpr Rgba_t k_grey{90, 90, 90, 255};

TANDRIL_ACCESSOR(IVRInputInternal, InputInternal)

/// Plays the dashboard's user interface: it hears the requests to show and hide the dashboard, and
/// reports what it shows.
class DashboardUI {
public:
    DashboardUI() {
        InitInterfaceContext(
            [](const char* pchName) { return VR_GetGenericInterface(pchName, nullptr); }, false);
        EXPECT_EQ(m_mailbox.Register(k_pchDashboardMailbox), VRMailboxError_None);
        for (const char* pchType : {"show_dashboard_requested", "hide_dashboard_requested",
                                    "dashboard_tutorial_dismissed"})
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

    /// Its answer comes to this mailbox.
    void RequestTutorial() {
        Json::Value message;
        message["type"] = "request_dashboard_tutorial";
        message["returnAddress"] = k_pchDashboardMailbox;
        message["message_id"] = 7;
        EXPECT_EQ(m_mailbox.SendJsonMessage(k_pchSystemLayerMailbox, message), VRMailboxError_None);
    }

    void ReportVisible(bool bVisible, TrackedDeviceIndex_t unDevice) {
        Json::Value message;
        message["type"] = "set_dashboard_visibility";
        message["visible"] = bVisible;
        message["tracked_device_index"] = unDevice;
        EXPECT_EQ(m_mailbox.SendJsonMessage(k_pchSystemLayerMailbox, message), VRMailboxError_None);
    }

    /// Replaces the scene that the overlay of that key shows, as the dashboard's pages do.
    void SendScene(const char* pchOwnerKey, const Json::Value& scene) {
        Json::Value message;
        message["type"] = "update_scene_graph";
        message["owning_overlay_key"] = pchOwnerKey;
        message["scene_graph"] = scene;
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
        ASSERT_TRUE(WaitFor([] {
            return Pose(k_unTrackedDeviceIndex_Hmd).bPoseIsValid &&
                   Pose(k_unRightController).bPoseIsValid;
        }));
    }
    ~LaserMouse() override { VR_ShutdownInternal(); }

    static TrackedDevicePose_t Pose(TrackedDeviceIndex_t unDevice) {
        std::array<TrackedDevicePose_t, k_unMaxTrackedDeviceCount> poses{};
        VRSystem()->GetDeviceToAbsoluteTrackingPose(TrackingUniverseStanding, 0, poses.data(),
                                                    static_cast<uint32_t>(poses.size()));
        return poses[unDevice];
    }

    /// Where the laser starts, and its axes: it points along -z.
    static HmdMatrix34_t RightTip() {
        PathHandle_t ulTip = 0;
        EXPECT_EQ(VRInput()->GetInputSourceHandle("/user/hand/right/pose/tip", &ulTip),
                  VRInputError_None);
        HmdMatrix34_t xfDeviceFromTip = k_identityMatrix34;
        TrackedDeviceIndex_t unDevice = k_unTrackedDeviceIndexInvalid;
        InputInternal()->GetLocalPoseForPath(ulTip, &xfDeviceFromTip, &unDevice);
        return Pose(k_unRightController).xfDeviceToAbsoluteTracking * xfDeviceFromTip;
    }

    /// An interactive grey overlay, facing the controller across its ray, that hears the mouse in
    /// units of 800 by 600.
    VROverlayHandle_t ShowTarget() {
        VROverlayHandle_t ulOverlay = 0;
        const std::vector<Rgba_t> pixels(k_unSide * k_unSide, k_grey);
        const HmdMatrix34_t xfTarget =
            RightTip() * Matrix34_FromTranslation({{0, 0, -k_flTargetDistance}});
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
        return ulOverlay;
    }

    /// The next event of that type, dropping those before it; all zero when none comes.
    static VREvent_t WaitForOverlayEvent(VROverlayHandle_t ulOverlay, EVREventType eType) {
        VREvent_t event{};
        const bool bCame = WaitFor([&] {
            while (VROverlay()->PollNextOverlayEvent(ulOverlay, &event, sizeof(event))) {
                if (event.eType == eType)
                    return true;
            }
            return false;
        });
        return bCame ? event : VREvent_t{};
    }

    static bool WaitForSystemEvent(EVREventType eType) {
        VREvent_t event{};
        return WaitFor([&] {
            while (VRSystem()->PollNextEvent(&event, sizeof(event))) {
                if (event.eType == eType)
                    return true;
            }
            return false;
        });
    }

    /// A trigger's value moves with its click, as a real one does.
    void Press(const std::string& sInput, bool bDown) {
        const char* pchValue = bDown ? " 1" : " 0";
        std::string sRequest = "input /input/" + sInput + "/click" + pchValue;
        if (sInput == "trigger")
            sRequest += " /input/trigger/value" + std::string(pchValue);
        ASSERT_EQ(DebugRequest(k_unRightController, sRequest), "ok");
    }

    /// Returns once the compositor has read its input again, so that the next press counts.
    static void WaitForNextFrames() {
        const uint64_t ulNumber = GetHeadsetPicture().value_or(HeadsetPicture_t{}).ulNumber;
        ASSERT_TRUE(WaitForHeadsetPicture(
            [&](const HeadsetPicture_t& picture) { return picture.ulNumber > ulNumber + 1; }));
    }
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

TEST_F(LaserMouse, TheBeamIsDrawnFromTheControllerToTheOverlayItHits) {
    const HmdMatrix34_t xfTip = RightTip();
    ShowTarget();

    // Points of the beam between the controller and the overlay, and beyond the overlay where no
    // beam is, as the head sees them.
    const HmdMatrix34_t xfHeadFromStanding =
        Matrix34_InvertRigid(Pose(k_unTrackedDeviceIndex_Hmd).xfDeviceToAbsoluteTracking);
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

TEST_F(LaserMouse, TheSystemButtonTogglesTheDashboardThatClientsSeeOpen) {
    DashboardUI dashboard;
    Press("system", true);
    const auto show = dashboard.WaitForRequest();
    Press("system", false);
    WaitForNextFrames();
    ASSERT_TRUE(show);
    EXPECT_EQ((*show)["type"].asString(), "show_dashboard_requested");
    EXPECT_EQ((*show)["reason"].asString(), "toggle_dashboard_action");
    EXPECT_EQ((*show)["tracked_device_index"].asInt(), static_cast<int>(k_unRightController));
    EXPECT_TRUE((*show)["overlay_key"].isNull());

    EXPECT_FALSE(VROverlay()->IsDashboardVisible());
    dashboard.ReportVisible(true, k_unRightController);
    EXPECT_TRUE(WaitForSystemEvent(VREvent_DashboardActivated));
    // The event goes out just before the visibility is written.
    EXPECT_TRUE(WaitFor([] { return VROverlay()->IsDashboardVisible(); }));

    Press("system", true);
    const auto hide = dashboard.WaitForRequest();
    Press("system", false);
    ASSERT_TRUE(hide);
    EXPECT_EQ((*hide)["type"].asString(), "hide_dashboard_requested");
    EXPECT_EQ((*hide)["reason"].asString(), "toggle_dashboard_action");
    dashboard.ReportVisible(false, k_unTrackedDeviceIndexInvalid);
    EXPECT_TRUE(WaitForSystemEvent(VREvent_DashboardDeactivated));
    EXPECT_TRUE(WaitFor([] { return !VROverlay()->IsDashboardVisible(); }));
}

TEST_F(LaserMouse, AClickOnNothingHidesTheDashboardButAClickOnAnOverlayDoesNot) {
    const VROverlayHandle_t ulOverlay = ShowTarget();
    ASSERT_EQ(WaitForOverlayEvent(ulOverlay, VREvent_FocusEnter).eType, VREvent_FocusEnter);
    DashboardUI dashboard;
    dashboard.ReportVisible(true, k_unRightController);
    ASSERT_TRUE(WaitFor([] { return VROverlay()->IsDashboardVisible(); }));

    Press("trigger", true);
    ASSERT_EQ(WaitForOverlayEvent(ulOverlay, VREvent_MouseButtonDown).eType,
              VREvent_MouseButtonDown);
    Press("trigger", false);
    ASSERT_EQ(WaitForOverlayEvent(ulOverlay, VREvent_MouseButtonUp).eType, VREvent_MouseButtonUp);

    WaitForNextFrames();
    EXPECT_FALSE(dashboard.HasRequest());

    // Turned well away, the laser points at nothing.
    ASSERT_EQ(DebugRequest(k_unRightController, "pose 0.2 1.4 -0.5 90 0 0"), "ok");
    ASSERT_EQ(WaitForOverlayEvent(ulOverlay, VREvent_FocusLeave).eType, VREvent_FocusLeave);
    Press("trigger", true);
    WaitForNextFrames();
    Press("trigger", false);
    const auto hide = dashboard.WaitForRequest();
    ASSERT_TRUE(hide);
    EXPECT_EQ((*hide)["type"].asString(), "hide_dashboard_requested");
    EXPECT_EQ((*hide)["reason"].asString(), "laser_mouse_click");
}

TEST_F(LaserMouse, AModalPanelKeepsTheLaserFromEveryOtherOverlayWhileItIsShown) {
    const VROverlayHandle_t ulTarget = ShowTarget();
    ASSERT_EQ(WaitForOverlayEvent(ulTarget, VREvent_FocusEnter).eType, VREvent_FocusEnter);

    // The modal page lies at the feet, away from the laser, and is shown only by its own scene.
    VROverlayHandle_t ulModal = 0;
    const std::vector<Rgba_t> pixels(k_unSide * k_unSide, k_grey);
    ASSERT_EQ(VROverlay()->CreateOverlay("test.modal", "Modal", &ulModal), VROverlayError_None);
    ASSERT_EQ(VROverlay()->SetOverlayRaw(ulModal, pixels.data(), k_unSide, k_unSide, 4),
              VROverlayError_None);
    ASSERT_EQ(VROverlay()->SetOverlayInputMethod(ulModal, VROverlayInputMethod_Mouse),
              VROverlayError_None);
    Json::Value panel;
    panel["type"] = "panel";
    panel["properties"]["sgid"] = 1;
    panel["properties"]["key"] = "test.modal";
    panel["properties"]["width"] = 0.3;
    panel["properties"]["interactive"] = true;
    DashboardUI page;
    for (const bool bModal : {true, false}) {
        panel["properties"]["modal"] = bModal;
        page.SendScene("test.modal", panel);
        const EVREventType eExpected = bModal ? VREvent_FocusLeave : VREvent_FocusEnter;
        EXPECT_EQ(WaitForOverlayEvent(ulTarget, eExpected).eType, eExpected) << "modal " << bModal;
    }
}

TEST_F(LaserMouse, OpeningTheDashboardAnswersTheTutorialsRequest) {
    DashboardUI dashboard;
    dashboard.RequestTutorial();
    // With no scene application the tutorial shows at once, and waits for the dashboard.
    ASSERT_TRUE(WaitForLog("scenemixer.txt", "Showing dashboard tutorial overlay"));
    EXPECT_FALSE(dashboard.HasRequest());

    Press("system", true);
    const auto show = dashboard.WaitForRequest();
    Press("system", false);
    ASSERT_TRUE(show);
    EXPECT_EQ((*show)["type"].asString(), "show_dashboard_requested");
    const auto dismissed = dashboard.WaitForRequest();
    ASSERT_TRUE(dismissed);
    EXPECT_EQ((*dismissed)["type"].asString(), "dashboard_tutorial_dismissed");
    EXPECT_EQ((*dismissed)["message_id"].asInt(), 7);
}

} // namespace
