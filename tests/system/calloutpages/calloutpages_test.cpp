#include "../../webshell/browser/webhelperprocess.h"
#include "support/headset/headsetpicture.h"
#include "support/laserhand/laserhand.h"
#include "support/sceneapp/sceneapp.h"
#include "tandril/internal/inputinternal.h"
#include "tandril/overlay.h"
#include "tandril/system.h"
#include "tandril/tandril_api.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/math/matrix34.h"
#include "vrcore/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace support;
using namespace vr;

namespace {

TANDRIL_ACCESSOR(IVRInputInternal, InputInternal)

constexpr TrackedDeviceIndex_t k_unRightController = 2;
/// The pages' colours, resources/web/shared/page.css: the message's own and the callouts'.
constexpr Rgba_t k_surface{0x1e, 0x22, 0x29, 255};
constexpr Rgba_t k_accent{0x4a, 0xa3, 0xff, 255};
/// Where nothing is drawn.
constexpr Rgba_t k_background = k_black;

/// The message overlay's page lies 1.5 m ahead of the head, 1.2 m wide, 1024 x 600 pixels, its
/// buttons side by side in a row along its bottom. In each of two buttons, where the laser aims:
/// beside and above its label. Points of it in the head's space: one between its caption and its
/// buttons, and one below each label, at page pixels (120, 525) and (900, 525), where the laser's
/// pointer does not hide the button.
constexpr float k_flMessageWidth = 1024;
constexpr float k_flMessageHeight = 600;
constexpr OverlayPixel_t k_firstOfTwoButtons{120, 455};
constexpr OverlayPixel_t k_secondOfTwoButtons{900, 455};
constexpr HmdVector3_t k_messageCaptionArea{{0, 0.2f, -1.5f}};
constexpr HmdVector3_t k_belowFirstLabel{{-0.4594f, -0.2637f, -1.5f}};
constexpr HmdVector3_t k_belowSecondLabel{{0.4547f, -0.2637f, -1.5f}};

/// Raises a message with two buttons, and tells the parent the response it got. With "closes", it
/// takes the message back itself, from another thread, when the parent says "close".
CHILD_PROCESS(MessageRaiser) {
    if (VR_Init(VRApplication_Overlay) != VRInitError_None)
        return 1;
    std::thread closer;
    if (!arguments.empty() && arguments[0] == "closes") {
        closer = std::thread([] {
            if (HearParent() == "close")
                VROverlay()->CloseMessageOverlay();
        });
    }
    const EMessageOverlayResponse eResponse = VROverlay()->ShowMessageOverlay(
        "Keep the new refresh rate?", "Display", "Keep", "Revert", nullptr, nullptr);
    TellParent(std::to_string(eResponse));
    if (closer.joinable())
        closer.join();
    VR_ShutdownInternal();
    return 0;
}

/// Shows a grey overlay of its own, 0.3 m wide and facing the user, at that point of the standing
/// space, that wants the laser while it is shown, and tells the parent "enter" and "leave" as the
/// laser's focus comes and goes.
CHILD_PROCESS(LaserTarget) {
    if (arguments.size() != 3 || VR_Init(VRApplication_Overlay) != VRInitError_None)
        return 1;
    constexpr uint32_t k_unSide = 16;
    const std::vector<Rgba_t> pixels(k_unSide * k_unSide, Rgba_t{90, 90, 90, 255});
    const HmdMatrix34_t xfPlace = Matrix34_FromTranslation(
        {{std::stof(arguments[0]), std::stof(arguments[1]), std::stof(arguments[2])}});
    VROverlayHandle_t ulOverlay = 0;
    for (const EVROverlayError eError :
         {VROverlay()->CreateOverlay("test.target", "Target", &ulOverlay),
          VROverlay()->SetOverlayRaw(ulOverlay, pixels.data(), k_unSide, k_unSide, 4),
          VROverlay()->SetOverlayWidthInMeters(ulOverlay, 0.3f),
          VROverlay()->SetOverlayInputMethod(ulOverlay, VROverlayInputMethod_Mouse),
          VROverlay()->SetOverlayFlag(ulOverlay, VROverlayFlags_MakeOverlaysInteractiveIfVisible,
                                      true),
          VROverlay()->SetOverlayTransformAbsolute(ulOverlay, TrackingUniverseStanding, &xfPlace),
          VROverlay()->ShowOverlay(ulOverlay)}) {
        if (eError != VROverlayError_None)
            return 1;
    }
    TellParent("shown");
    // Until the parent ends it.
    for (;;) {
        VROverlay()->WaitFrameSync(100);
        VREvent_t event{};
        while (VROverlay()->PollNextOverlayEvent(ulOverlay, &event, sizeof(event))) {
            if (event.eType == VREvent_FocusEnter)
                TellParent("enter");
            else if (event.eType == VREvent_FocusLeave)
                TellParent("leave");
        }
    }
}

/// A running system with its compositor and the web helper, whose pages appear in the headset's
/// picture. The right controller can be aimed, and clicks with its trigger.
class CalloutPages : public WebHelperSystem {
protected:
    void SetUp() override {
        WebHelperSystem::SetUp();
        m_compositor.emplace(StartProgram({RuntimePath("bin/linux64/scenemixer")}));
        ASSERT_TRUE(WaitForLog("scenemixer.txt", "Startup Complete"));
        m_webShell.emplace(StartRunningWebShell());
        m_pSystem = static_cast<IVRSystem*>(VR_GetGenericInterface(IVRSystem_Version, nullptr));
        ASSERT_NE(m_pSystem, nullptr);
        ASSERT_TRUE(WaitFor([&] {
            return Pose(k_unTrackedDeviceIndex_Hmd).bPoseIsValid &&
                   Pose(k_unRightController).bPoseIsValid;
        }));
    }

    TrackedDevicePose_t Pose(TrackedDeviceIndex_t unDevice) const {
        std::array<TrackedDevicePose_t, k_unMaxTrackedDeviceCount> poses{};
        m_pSystem->GetDeviceToAbsoluteTrackingPose(TrackingUniverseStanding, 0, poses.data(),
                                                   static_cast<uint32_t>(poses.size()));
        return poses[unDevice];
    }

    HmdMatrix34_t HeadFromWorld() const {
        return Matrix34_InvertRigid(Pose(k_unTrackedDeviceIndex_Hmd).xfDeviceToAbsoluteTracking);
    }

    /// Places the right controller, unturned, and waits until its pose says so.
    void PlaceRightController(const HmdVector3_t& vPlace) {
        char rchRequest[96];
        std::snprintf(rchRequest, sizeof rchRequest, "pose %.4f %.4f %.4f", vPlace.v[0],
                      vPlace.v[1], vPlace.v[2]);
        ASSERT_EQ(DebugRequest(k_unRightController, rchRequest), "ok");
        ASSERT_TRUE(WaitFor([&] {
            const HmdVector3_t vNow =
                Matrix34_GetTranslation(Pose(k_unRightController).xfDeviceToAbsoluteTracking);
            return Vector_Distance(vNow, vPlace) < 0.001f;
        }));
    }

    /// Moves the right controller, unturned, until its laser meets the plane z = that of the
    /// target in the head's space at the target. The laser leaves the tip of the controller
    /// along its -z.
    void AimRightControllerAt(const HmdVector3_t& vTargetInHead) {
        const HmdMatrix34_t xfHeadFromWorld = HeadFromWorld();
        const HmdMatrix34_t xfDevice = Pose(k_unRightController).xfDeviceToAbsoluteTracking;
        PathHandle_t ulTip = 0;
        ASSERT_EQ(VRInput()->GetInputSourceHandle("/user/hand/right/pose/tip", &ulTip),
                  VRInputError_None);
        HmdMatrix34_t xfDeviceFromTip = k_identityMatrix34;
        TrackedDeviceIndex_t unDevice = k_unTrackedDeviceIndexInvalid;
        InputInternal()->GetLocalPoseForPath(ulTip, &xfDeviceFromTip, &unDevice);
        const HmdMatrix34_t xfTip = xfDevice * xfDeviceFromTip;
        const HmdVector3_t vOrigin =
            Matrix34_TransformPoint(xfHeadFromWorld, Matrix34_GetTranslation(xfTip));
        const HmdVector3_t vDirection = Matrix34_TransformDirection(
            xfHeadFromWorld, Matrix34_TransformDirection(xfTip, {{0, 0, -1}}));
        ASSERT_LT(vDirection.v[2], -0.1f) << "the controller points away from the page";
        const float flAlong = (vTargetInHead.v[2] - vOrigin.v[2]) / vDirection.v[2];
        const HmdVector3_t vHit = vOrigin + vDirection * flAlong;
        const HmdVector3_t vShiftInHead{
            {vTargetInHead.v[0] - vHit.v[0], vTargetInHead.v[1] - vHit.v[1], 0}};
        const HmdVector3_t vShift = Matrix34_TransformDirection(
            Pose(k_unTrackedDeviceIndex_Hmd).xfDeviceToAbsoluteTracking, vShiftInHead);
        PlaceRightController(Matrix34_GetTranslation(xfDevice) + vShift);
    }

    /// Both eyes show the colour where they see that point of the head's space.
    bool BothEyesShow(const HeadsetPicture_t& picture, const HmdVector3_t& vInHead,
                      Rgba_t expected) const {
        return std::ranges::all_of(std::array{Eye_Left, Eye_Right}, [&](EVREye eEye) {
            return GetHeadPointPixel(picture, *m_pSystem, eEye, vInHead).IsNear(expected, 3);
        });
    }

    void SavePicture(const HeadsetPicture_t& picture, const std::string& sName) const {
        std::filesystem::create_directories(PICTURE_FOLDER);
        EXPECT_TRUE(picture.SavePng(std::string(PICTURE_FOLDER) + "/" + sName));
    }

    std::optional<CChildProcess> m_compositor;
    std::optional<CChildProcess> m_webShell;
    IVRSystem* m_pSystem = nullptr;
};

TEST_F(CalloutPages,
       AnApplicationsMessageIsShownAheadOfTheHeadAndAnsweredByTheAimedButtonOrItsClose) {
    struct Case_t {
        const char* pchName;
        std::optional<OverlayPixel_t> aimedAt; ///< Nothing: the application closes it.
        EMessageOverlayResponse eResponse;
    };
    // Closed by the application, a message answers as its last button, the one that declines.
    for (const Case_t& c : {Case_t{"first", k_firstOfTwoButtons, MessageOverlayResponse_Button0},
                            Case_t{"second", k_secondOfTwoButtons, MessageOverlayResponse_Button1},
                            Case_t{"closed", std::nullopt, MessageOverlayResponse_Button1}}) {
        SCOPED_TRACE(c.pchName);
        CChildProcess raiser =
            StartChild("MessageRaiser", c.aimedAt ? Arguments{} : Arguments{"closes"});
        HeadsetPicture_t last;
        const auto shown = WaitForHeadsetPicture([&](const HeadsetPicture_t& picture) {
            last = picture;
            return BothEyesShow(picture, k_messageCaptionArea, k_surface) &&
                   BothEyesShow(picture, k_belowFirstLabel, k_accent) &&
                   BothEyesShow(picture, k_belowSecondLabel, k_accent);
        });
        SavePicture(last, std::string("message_") + c.pchName + ".png");
        ASSERT_TRUE(shown);
        EXPECT_TRUE(BothEyesShow(*shown, {{0, 0.45f, -1.5f}}, k_background)) << "above the page";

        std::optional<std::string> answer;
        if (c.aimedAt) {
            // The laser on the button, its pointer at rest there, and the trigger pulled until
            // the application has its answer: a click counts once the page has seen the laser
            // arrive.
            PlaceRightController(Matrix34_GetTranslation(
                                     Pose(k_unTrackedDeviceIndex_Hmd).xfDeviceToAbsoluteTracking) +
                                 HmdVector3_t{{0.2f, -0.3f, -0.4f}});
            VROverlayHandle_t ulMessage = k_ulOverlayHandleInvalid;
            ASSERT_EQ(VROverlay()->FindOverlay("system.messageoverlay", &ulMessage),
                      VROverlayError_None);
            CLaserHand hand;
            ASSERT_TRUE(
                hand.AimAtPixel(ulMessage, *c.aimedAt, k_flMessageWidth, k_flMessageHeight));
            EXPECT_TRUE(WaitFor([&] {
                EXPECT_TRUE(hand.Press("trigger"));
                answer = raiser.ReadLine(std::chrono::milliseconds(200));
                return answer.has_value();
            }));
        } else {
            raiser.WriteLine("close");
            answer = raiser.ReadLine();
        }
        EXPECT_EQ(answer, std::to_string(c.eResponse));
        EXPECT_EQ(raiser.Wait(), 0);

        // Answered, the message is gone from the headset.
        EXPECT_TRUE(WaitForHeadsetPicture([&](const HeadsetPicture_t& picture) {
            return BothEyesShow(picture, k_messageCaptionArea, k_background);
        }));
    }
}

TEST_F(CalloutPages, ATutorialsCalloutIsDrawnOnItsControllerUntilItIsCancelled) {
    const HmdMatrix34_t xfHead = Pose(k_unTrackedDeviceIndex_Hmd).xfDeviceToAbsoluteTracking;
    PlaceRightController(Matrix34_TransformPoint(xfHead, {{0.1f, -0.15f, -0.6f}}));
    // What an application's RequestBindingCallouts sends for the tutorial.
    Json::Value request;
    request["type"] = "request_tutorial_callout";
    request["device_path"] = "/user/hand/right";
    request["input_path"] = "/input/trigger";
    request["text"] = "Pull to grab";
    SendTo("binding_callouts/main", request);

    // The callout is 0.16 m square, 0.1 m above the controller; its lower right holds no text.
    const HmdVector3_t vEmptyCorner = Matrix34_TransformPoint(
        HeadFromWorld(),
        Matrix34_TransformPoint(Pose(k_unRightController).xfDeviceToAbsoluteTracking,
                                {{0.05f, 0.1f - 0.06f, 0}}));
    const auto shown = WaitForHeadsetPicture([&](const HeadsetPicture_t& picture) {
        return BothEyesShow(picture, vEmptyCorner, k_accent);
    });
    ASSERT_TRUE(shown);
    SavePicture(*shown, "callout.png");

    // It follows its controller.
    PlaceRightController(Matrix34_TransformPoint(xfHead, {{-0.1f, -0.15f, -0.6f}}));
    const HmdVector3_t vMovedCorner = vEmptyCorner + HmdVector3_t{{-0.2f, 0, 0}};
    EXPECT_TRUE(WaitForHeadsetPicture([&](const HeadsetPicture_t& picture) {
        return BothEyesShow(picture, vMovedCorner, k_accent) &&
               BothEyesShow(picture, vEmptyCorner, k_background);
    }));

    Json::Value cancel;
    cancel["type"] = "cancel_binding_callouts";
    SendTo("binding_callouts/main", cancel);
    EXPECT_TRUE(WaitForHeadsetPicture([&](const HeadsetPicture_t& picture) {
        return BothEyesShow(picture, vMovedCorner, k_background);
    }));
}

TEST_F(CalloutPages, AnApplicationsCalloutOfAnActionIsDrawnOnTheRightHand) {
    const HmdMatrix34_t xfHead = Pose(k_unTrackedDeviceIndex_Hmd).xfDeviceToAbsoluteTracking;
    PlaceRightController(Matrix34_TransformPoint(xfHead, {{0.1f, -0.15f, -0.6f}}));
    // This test is the application: it asks for the callouts of its one action, as a game shows
    // a player what a control does.
    const std::string sManifest = TempPath("actions.json");
    WriteFile(sManifest, R"({"action_sets": [{"name": "/actions/main"}],
        "actions": [{"name": "/actions/main/in/fire", "type": "boolean"}],
        "localization": [{"language_tag": "en_US", "/actions/main/in/fire": "Fire"}]})");
    VRActionSetHandle_t ulSet = 0;
    VRActionHandle_t ulAction = 0;
    ASSERT_EQ(VRInput()->SetActionManifestPath(sManifest.c_str()), VRInputError_None);
    ASSERT_EQ(VRInput()->GetActionSetHandle("/actions/main", &ulSet), VRInputError_None);
    ASSERT_EQ(VRInput()->GetActionHandle("/actions/main/in/fire", &ulAction), VRInputError_None);
    ASSERT_EQ(VRInput()->RequestBindingCallouts(ulSet, ulAction), VRInputError_None);

    const HmdVector3_t vEmptyCorner = Matrix34_TransformPoint(
        HeadFromWorld(),
        Matrix34_TransformPoint(Pose(k_unRightController).xfDeviceToAbsoluteTracking,
                                {{0.05f, 0.1f - 0.06f, 0}}));
    HeadsetPicture_t last;
    const auto shown = WaitForHeadsetPicture([&](const HeadsetPicture_t& picture) {
        last = picture;
        return BothEyesShow(picture, vEmptyCorner, k_accent);
    });
    SavePicture(last, "action_callout.png");
    EXPECT_TRUE(shown);
}

/// While an application's message is shown, the laser reaches no other overlay, even one that it
/// aims at; answered, the message gives the laser back.
TEST_F(CalloutPages, AnApplicationsMessageKeepsTheLaserFromEveryOtherOverlayWhileItIsShown) {
    // Right of the message, where nothing of it lies.
    const HmdVector3_t vTargetInHead{{0.9f, -0.2f, -1.5f}};
    const HmdVector3_t vTarget = Matrix34_TransformPoint(
        Pose(k_unTrackedDeviceIndex_Hmd).xfDeviceToAbsoluteTracking, vTargetInHead);
    char rchTarget[3][16];
    for (int i = 0; i < 3; ++i)
        std::snprintf(rchTarget[i], sizeof rchTarget[i], "%.4f", vTarget.v[i]);
    CChildProcess target =
        StartChild("LaserTarget", Arguments{rchTarget[0], rchTarget[1], rchTarget[2]});
    ASSERT_TRUE(target.WaitForLine("shown"));
    PlaceRightController(
        Matrix34_GetTranslation(Pose(k_unTrackedDeviceIndex_Hmd).xfDeviceToAbsoluteTracking) +
        HmdVector3_t{{0.3f, -0.3f, -0.4f}});
    AimRightControllerAt(vTargetInHead);
    ASSERT_TRUE(target.WaitForLine("enter"));

    CChildProcess raiser = StartChild("MessageRaiser", Arguments{"closes"});
    EXPECT_TRUE(target.WaitForLine("leave"));
    const auto shown = WaitForHeadsetPicture([&](const HeadsetPicture_t& picture) {
        return BothEyesShow(picture, k_messageCaptionArea, k_surface);
    });
    ASSERT_TRUE(shown);
    SavePicture(*shown, "message_modal.png");

    raiser.WriteLine("close");
    EXPECT_EQ(raiser.ReadLine(), std::to_string(MessageOverlayResponse_Button1));
    EXPECT_EQ(raiser.Wait(), 0);
    EXPECT_TRUE(target.WaitForLine("enter"));
}

} // namespace
