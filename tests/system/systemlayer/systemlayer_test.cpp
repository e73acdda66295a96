/*
 * Moves devices, changes settings, calls the overlay interfaces or posts JSON to the system
 * layer's mailbox, then checks what the running system shows for it. The effect arrives some
 * frames later, so the tests poll until a headset picture, an event or a queried state matches a
 * predicate. Settings, poses and grid mode carry over from step to step inside a test, which makes
 * the order of steps and of table rows part of what is tested. Tests that use the mailbox set up
 * the interface context before they register it and clear the context at the end. The fixtures
 * further down prepare the surroundings that their own tests need.
 */
#include "support/system/emptyroom.h"

#include "os/folders.h"
#include "support/headset/headsetpicture.h"
#include "support/sceneapp/headoverlay.h"
#include "support/sceneapp/sceneapp.h"
#include "support/system/playarea.h"
#include "support/system/runningsystem.h"
#include "tandril/internal/overlayinternal.h"
#include "tandril/tandril_api.h"
#include "vrcommon/chaperone/chaperonebounds.h"
#include "vrcommon/chaperone/chaperonepaths.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/images/image.h"
#include "vrcommon/mailbox/vrreplymailbox.h"
#include "vrcommon/math/matrix34.h"
#include "vrcommon/sharedstate/fademessages.h"
#include "vrcommon/sharedstate/systemlayerstate.h"
#include "vrcore/environment.h"
#include "vrcore/files.h"
#include "vrcore/timer.h"

#include <algorithm>
#include <filesystem>
#include <ranges>

using namespace support;
using namespace vr;

namespace {

constexpr TrackedDeviceIndex_t k_unRightController = 2;

TANDRIL_ACCESSOR(IVROverlayInternal, OverlayInternal)

TEST_F(EmptyRoom, ATrackedControllerIsDrawnWhereItIs) {
    struct Case_t {
        // Position in metres, then optional angles in degrees. Ahead is towards negative z, so a z
        // of 0.5 lies behind the head. The first angle turns about the vertical, and the second
        // tilts up when positive and down when negative.
        const char* pchPose;
        const char* pchTracking;
        bool bInView;
    } constexpr k_cases[] = {
        {"pose 0 1.65 -0.3 0 90 0", "tracking on", true},
        {"pose 0 1.6 0.5", "tracking on", false},
        {"pose 0 1.65 -0.3 0 90 0", "tracking off", false},
        {"pose 0 1.65 -0.3 0 90 0", "tracking on", true},
    };
    // The third row puts the controller back where the first one showed it, so its absence there
    // can come only from the lost tracking. The last row shows that it returns.
    for (const Case_t& test : k_cases) {
        SCOPED_TRACE(std::string(test.pchPose) + ", " + test.pchTracking);
        ASSERT_EQ(DebugRequest(k_unRightController, test.pchPose), "ok");
        ASSERT_EQ(DebugRequest(k_unRightController, test.pchTracking), "ok");
        EXPECT_TRUE(WaitForSomethingAhead(test.bInView));
    }
}

// Follows one controller through three looks: its own white body, the body covered in the
// overlay's green, and white again once the overlay is gone.
TEST_F(EmptyRoom, AnOverlayOnAComponentOfAControllerShowsOnItUntilItIsDestroyed) {
    // Only the right controller in view, ahead.
    ASSERT_EQ(DebugRequest(1, "pose 0 1 2"), "ok");
    ASSERT_EQ(DebugRequest(k_unRightController, "pose 0 1.65 -0.3 0 90 0"), "ok");
    const auto countPixels = [](const HeadsetPicture_t& picture, auto isCounted) {
        return std::ranges::count_if(picture.pixels, isCounted);
    };
    // Compares the channels with each other, so that shaded green still counts. A pixel of 20,
    // 180, 30 passes, as both others are below 60; a white one of 180, 180, 180 does not.
    const auto isGreen = [](Rgba_t pixel) {
        return pixel.g > 100 && pixel.r < pixel.g / 3 && pixel.b < pixel.g / 3;
    };
    const auto isWhite = [](Rgba_t pixel) {
        return pixel.r > 150 && pixel.g > 150 && pixel.b > 150;
    };
    // The controller's body in its own white, and with the overlay's texture.
    const auto waitForBody = [&](bool bGreen) {
        return WaitForHeadsetPicture([&](const HeadsetPicture_t& picture) {
                   const auto nGreen = countPixels(picture, isGreen);
                   const auto nWhite = countPixels(picture, isWhite);
                   // The conditional binds more loosely than the &&, so the white case needs both
                   // parts: more than 500 white pixels and not one green. A single leftover pixel
                   // of the overlay keeps the wait going.
                   return bGreen ? nGreen > 500 : nGreen == 0 && nWhite > 500;
               })
            .has_value();
    };
    // The starting point must be seen first; otherwise green later would not prove that the
    // overlay changed anything.
    ASSERT_TRUE(waitForBody(false));

    VROverlayHandle_t ulOverlay = k_ulOverlayHandleInvalid;
    ASSERT_EQ(VROverlay()->CreateOverlay("test.body", "Body", &ulOverlay), VROverlayError_None);
    const std::vector<Rgba_t> green(8 * 8, Rgba_t{0, 255, 0, 255});
    // Eight by eight pixels at four bytes each, which is the layout of the vector of Rgba_t.
    ASSERT_EQ(VROverlay()->SetOverlayRaw(ulOverlay, green.data(), 8, 8, 4), VROverlayError_None);
    // An index that names no device must be refused. The overlay is still hidden here, and the
    // valid call that follows gives it the transform it is shown with.
    EXPECT_EQ(VROverlay()->SetOverlayTransformTrackedDeviceComponent(ulOverlay, 64, "body"),
              VROverlayError_InvalidTrackedDevice);
    ASSERT_EQ(VROverlay()->SetOverlayTransformTrackedDeviceComponent(ulOverlay, k_unRightController,
                                                                     "body"),
              VROverlayError_None);
    // Shown last, when texture and transform are both in place.
    ASSERT_EQ(VROverlay()->ShowOverlay(ulOverlay), VROverlayError_None);
    EXPECT_TRUE(waitForBody(true));
    // It counts as visible while its device is drawn.
    EXPECT_TRUE(WaitFor([&] { return VROverlay()->IsOverlayVisible(ulOverlay); }));
    // Nothing is done to the overlay itself here: losing the device's tracking must be enough to
    // make it count as invisible.
    ASSERT_EQ(DebugRequest(k_unRightController, "tracking off"), "ok");
    EXPECT_TRUE(WaitFor([&] { return !VROverlay()->IsOverlayVisible(ulOverlay); }));
    // Needed for the last check, which looks for the white body and would time out if the
    // controller were still untracked.
    ASSERT_EQ(DebugRequest(k_unRightController, "tracking on"), "ok");

    // Destroyed while it is shown, without hiding it first, so the destruction alone has to give
    // the body its own look back.
    ASSERT_EQ(VROverlay()->DestroyOverlay(ulOverlay), VROverlayError_None);
    EXPECT_TRUE(waitForBody(false));
}

TEST_F(EmptyRoom, TheFloorShowsItsGridAsTheSettingsAndTheGridModeSay) {
    // Two metres behind the head, where the controllers neither cover the floor nor add pixels to
    // the counts.
    for (const TrackedDeviceIndex_t unController : {1u, 2u})
        ASSERT_EQ(DebugRequest(unController, "pose 0 1 2"), "ok");
    // Looking 60 degrees down from 1.6 m, the middle of the view meets the floor about 1.6 / tan
    // 60° = 0.92 m ahead.
    ASSERT_EQ(DebugRequest(0, "pose 0 1.6 0 0 -60 0"), "ok");
    // Hands the shared code this process's own interfaces. It comes before the mailbox is
    // registered, and is undone after the mailbox is unregistered.
    InitInterfaceContext(
        [](const char* pchName) { return VR_GetGenericInterface(pchName, nullptr); }, false);
    CVRReplyMailbox mailbox;
    ASSERT_EQ(mailbox.Register("test"), VRMailboxError_None);
    const auto countPixels = [](const HeadsetPicture_t& picture, Rgba_t color) {
        return std::count_if(picture.pixels.begin(), picture.pixels.end(),
                             [&](const Rgba_t& pixel) { return pixel.IsNear(color, 12); });
    };

    // The default grey is sRGB 50, at full strength in the middle of its lines. Over the black
    // floor alone their edges fade to black, not to the play area's patch. The circles keep the
    // floor's own colour, of the same grey, when the lines turn green.
    SetSetting("lumetra", "playAreaColor", "#00000000");
    constexpr Rgba_t k_grey{50, 50, 50, 255};
    // Each row's picture differs from the one before it, so that a picture from before the change
    // cannot pass for it.
    constexpr long k_none = -1;
    // The rows build on each other and cannot be reordered: the green of the second row lasts to
    // the end, and each "cycle" steps on from the mode that the row before left.
    struct Case_t {
        const char* pchChange;
        long nGreenOver; ///< Pixels of the lines' green, more than this; or none.
        long nGreyOver;
    } constexpr k_cases[] = {
        {"", k_none, 200},           {"color", 200, 100},
        {"cycle", k_none, 100},    // Only the circles.
        {"cycle", k_none, k_none}, // Nothing at all.
        {"cycle", 200, 100},       // Lines and circles again.
        {"no circles", 200, k_none},
    };
    // None means exactly zero, not "more than -1", which every count would satisfy. A count of 150
    // passes for 100, fails for 200 and fails for none.
    const auto Shows = [](long nCount, long nOver) {
        return nOver == k_none ? nCount == 0 : nCount > nOver;
    };
    for (const Case_t& test : k_cases) {
        // Three rows have the same change, so the row's index, from the distance between the
        // pointers, tells their failures apart.
        SCOPED_TRACE(std::string(test.pchChange) + ", at row " + std::to_string(&test - k_cases));
        // As a view the text is compared by content; comparing the char pointers would not do
        // that. The first row's empty text matches no branch and so tests the defaults.
        const std::string_view svChange = test.pchChange;
        if (svChange == "color") {
            SetSetting("lumetra", "gridColor", "#00FF00");
        } else if (svChange == "no circles") {
            SetSetting("lumetra", "showGridCircles", false);
        } else if (svChange == "cycle") {
            // Asserted, because a message that was not sent would leave the mode one step behind
            // for every row after it.
            ASSERT_EQ(
                mailbox.SendMessage(k_pchSystemLayerMailbox, R"({"type": "grid_mode_cycle"})"),
                VRMailboxError_None);
        }
        // Both counts come from the same picture, so one from halfway through a change cannot
        // satisfy them separately.
        EXPECT_TRUE(WaitForHeadsetPicture([&](const HeadsetPicture_t& picture) {
            return Shows(countPixels(picture, k_green), test.nGreenOver) &&
                   Shows(countPixels(picture, k_grey), test.nGreyOver);
        }));
    }
    mailbox.Unregister();
    ClearInterfaceContext();
}

// Watches one fixed point on the floor for the play area's colour, and counts pixels over the
// whole picture for lines and circles, which are too thin to sample at a point.
TEST_F(EmptyRoom, ThePlayAreaAndTheFloorsCirclesShowInTheColoursThatTheSettingsGive) {
    for (const TrackedDeviceIndex_t unController : {1u, 2u})
        ASSERT_EQ(DebugRequest(unController, "pose 0 1 2"), "ok");
    ASSERT_EQ(DebugRequest(0, "pose 0 1.6 0 0 -60 0"), "ok");
    // The pose is read for a projection below, so the head must have tilted first. This matrix
    // element is the height of the head's backward axis: 0 when level, sin 60° = 0.87 when looking
    // 60 degrees down. Above 0.8 means a tilt of more than 53 degrees.
    ASSERT_TRUE(WaitFor([] {
        TrackedDevicePose_t head{};
        VRSystem()->GetDeviceToAbsoluteTrackingPose(TrackingUniverseStanding, 0, &head, 1);
        return head.bPoseIsValid && head.xfDeviceToAbsoluteTracking.m[1][2] > 0.8f;
    }));
    TrackedDevicePose_t head{};
    VRSystem()->GetDeviceToAbsoluteTrackingPose(TrackingUniverseStanding, 0, &head, 1);
    // On the floor inside the play area, between the grid's lines and between its circles.
    const HmdVector3_t vFloorInHead = Matrix34_TransformPoint(
        Matrix34_InvertRigid(head.xfDeviceToAbsoluteTracking), {{0.25f, 0, -0.75f}});
    const auto countPixels = [](const HeadsetPicture_t& picture, auto isCounted) {
        return std::count_if(picture.pixels.begin(), picture.pixels.end(), isCounted);
    };
    // The lines and circles are thin, so they are told by their hue; the grey of the lines at
    // full strength in their middle.
    constexpr Rgba_t k_grey{50, 50, 50, 255};
    const auto isGrey = [&](Rgba_t pixel) { return pixel.IsNear(k_grey, 12); };
    // Makes a predicate for one pure colour. Channels set in it must exceed 120 and the others
    // stay below 60: for red, 130, 40, 40 passes and 110, 0, 0 does not. The colour is captured by
    // value, since the predicate outlives this call.
    const auto isOfHue = [](Rgba_t pure) {
        return [pure](Rgba_t pixel) {
            const auto Matches = [](uint8_t ucPure, uint8_t ucPixel) {
                return ucPure ? ucPixel > 120 : ucPixel < 60;
            };
            return Matches(pure.r, pixel.r) && Matches(pure.g, pixel.g) && Matches(pure.b, pixel.b);
        };
    };

    constexpr Rgba_t k_darkGrey{25, 25, 25, 255};
    constexpr Rgba_t k_slate{0x20, 0x40, 0x60, 255};
    // Settings stay set from row to row, so each row lists the whole expected look: the circles
    // are still red in the fourth row, which changes only the play area.
    struct Case_t {
        const char* pchKey; ///< Of the section "lumetra"; none for the defaults.
        const char* pchValue;
        Rgba_t playArea;
        std::optional<Rgba_t> circles; ///< A pure hue; none for the grey of the lines.
    } constexpr k_cases[] = {
        {nullptr, nullptr, k_darkGrey, std::nullopt},
        {"playAreaColor", "#204060", k_slate, std::nullopt},
        {"floorColor", "#FF0000FF", k_slate, k_red},
        {"playAreaColor", "#2040", k_darkGrey, k_red}, // Malformed, so the default.
        {"floorColor", "#0000FF", k_darkGrey, k_blue},
    };
    for (const Case_t& test : k_cases) {
        // A std::string must not be made from a null pointer, so the row of defaults gets a name
        // of its own.
        SCOPED_TRACE(test.pchKey ? std::string(test.pchKey) + " " + test.pchValue : "defaults");
        if (test.pchKey)
            SetSetting("lumetra", test.pchKey, test.pchValue);
        // Circles in the lines' grey cannot be told from the lines, so without a hue of their own
        // nothing is asked of them here; the count of grey pixels covers the lines.
        const auto showsCircles = [&](const HeadsetPicture_t& picture) {
            return test.circles ? countPixels(picture, isOfHue(*test.circles)) > 200 : true;
        };
        // The tolerance of 4 keeps the two expected colours apart, as the dark grey has 25 in each
        // channel and the slate 32, 64 and 96. The message after it is evaluated only on failure,
        // with a picture fetched at that time.
        EXPECT_TRUE(WaitForHeadsetPicture([&](const HeadsetPicture_t& picture) {
            return GetHeadPointPixel(picture, *VRSystem(), Eye_Left, vFloorInHead)
                       .IsNear(test.playArea, 4) &&
                   showsCircles(picture) && countPixels(picture, isGrey) > 200;
        })) << "on the play area: "
            << GetHeadPointPixel(*GetHeadsetPicture(), *VRSystem(), Eye_Left, vFloorInHead);
    }
}

TEST_F(EmptyRoom, TheRoomViewShowsOverTheSceneOnlyWhileTheCameraSettingsEnableIt) {
    // Collects the shown and hidden events of the whole test in order, for the count at the end.
    std::vector<uint32_t> events;
    // Wants the queried state and the latest announcement to agree. Either alone could still be
    // that of the step before.
    const auto waitForRoomView = [&](bool bShown) {
        const EVREventType eExpected = bShown ? VREvent_RoomViewShown : VREvent_RoomViewHidden;
        return WaitFor([&] {
            // Empties the queue on each attempt; events of other types are dropped.
            for (VREvent_t event; VRSystem()->PollNextEvent(&event, sizeof(event));) {
                if (event.eType == VREvent_RoomViewShown || event.eType == VREvent_RoomViewHidden)
                    events.push_back(event.eType);
            }
            return OverlayInternal()->IsRoomViewForSceneApps() == bShown && !events.empty() &&
                   events.back() == eExpected;
        });
    };

    SetSetting("camera", "roomView", 1);
    // The compositor has read the camera settings once the view can be asked for.
    ASSERT_TRUE(WaitFor([&] {
        // Asked again on every attempt, since a request made before the settings were read may
        // have no effect.
        OverlayInternal()->SetCameraRoomViewEnabledForSceneApps(true);
        return OverlayInternal()->IsRoomViewForSceneApps();
    }));
    EXPECT_TRUE(waitForRoomView(true));
    OverlayInternal()->ToggleCameraRoomViewForSceneApps();
    EXPECT_TRUE(waitForRoomView(false));
    OverlayInternal()->ToggleCameraRoomViewForSceneApps();
    EXPECT_TRUE(waitForRoomView(true));

    // Turning the view off in the settings takes it away.
    SetSetting("camera", "roomView", 0);
    EXPECT_TRUE(waitForRoomView(false));
    // Once for the first request and once for the second toggle. Repeated requests while the view
    // was coming on must not have announced it again.
    EXPECT_EQ(std::ranges::count(events, VREvent_RoomViewShown), 2);
}

TEST_F(EmptyRoom, TheBackOfAnOverlayShowsInTheBacksideColour) {
    VROverlayHandle_t ulOverlay = k_ulOverlayHandleInvalid;
    ASSERT_EQ(VROverlay()->CreateOverlay("test.back", "Back", &ulOverlay), VROverlayError_None);
    const std::vector<Rgba_t> white(8 * 8, Rgba_t{255, 255, 255, 255});
    // Two metres ahead of the head, facing it.
    const HmdMatrix34_t xfPanel = Matrix34_FromTranslation({{0, 1.6f, -2}});
    ASSERT_EQ(VROverlay()->SetOverlayRaw(ulOverlay, white.data(), 8, 8, 4), VROverlayError_None);
    ASSERT_EQ(VROverlay()->SetOverlayWidthInMeters(ulOverlay, 1), VROverlayError_None);
    ASSERT_EQ(
        VROverlay()->SetOverlayTransformAbsolute(ulOverlay, TrackingUniverseStanding, &xfPanel),
        VROverlayError_None);
    ASSERT_EQ(VROverlay()->ShowOverlay(ulOverlay), VROverlayError_None);
    // Both eyes have to agree. The panel is 1 m wide and 2 m away, so it reaches about 14 degrees
    // to each side and covers the middle of each eye's view.
    const auto waitForCentre = [&](auto&& isExpected) {
        return WaitForHeadsetPicture([&](const HeadsetPicture_t& picture) {
                   return isExpected(picture.AtEye(0)) && isExpected(picture.AtEye(1));
               })
            .has_value();
    };
    EXPECT_TRUE(waitForCentre([](Rgba_t pixel) { return pixel.IsNear(k_white, 8); }));

    // From behind: the default dark grey, at 70 %.
    ASSERT_EQ(DebugRequest(0, "pose 0 1.6 -4 180 0 0"), "ok");
    EXPECT_TRUE(waitForCentre([](Rgba_t pixel) {
        return pixel.r > 20 && pixel.r < 50 && pixel.g > 20 && pixel.g < 50 && pixel.b >= pixel.r;
    }));
    // The last two digits are the alpha, 0x80, about one half. The thresholds therefore ask for a
    // clear red, not for the full 255.
    SetSetting("dashboard", "overlayBacksideColor", "#FF000080");
    EXPECT_TRUE(waitForCentre([](Rgba_t pixel) { return pixel.r > 150 && pixel.g < 20; }));
}

// Draws a round play area through a scene graph, commits it, and checks each result: the event,
// the moved origin of standing space, and the new walls.
TEST_F(EmptyRoom, TheRoundPlayAreaThatTheSceneGraphDrawsIsCommittedAroundTheHead) {
    VROverlayHandle_t ulPage = k_ulOverlayHandleInvalid;
    // The scene graph below names this overlay's key as its owner. The overlay itself is never
    // shown.
    ASSERT_EQ(VROverlay()->CreateOverlay("page", "Page", &ulPage), VROverlayError_None);
    InitInterfaceContext(
        [](const char* pchName) { return VR_GetGenericInterface(pchName, nullptr); }, false);
    CVRReplyMailbox mailbox;
    ASSERT_EQ(mailbox.Register("test"), VRMailboxError_None);
    // Looking down at the floor, away from the centre of standing space.
    ASSERT_EQ(DebugRequest(0, "pose 0.5 1.6 0.7 0 -60 0"), "ok");
    // The first node takes centre and forward direction from the head; the second draws the
    // outline with a dot at that centre. A hue of 0.3333 is 120 degrees, which is the green looked
    // for next. No radius is given, so the drawing's default applies.
    ASSERT_EQ(mailbox.SendMessage(k_pchSystemLayerMailbox, R"({"type": "update_scene_graph",
        "owning_overlay_key": "page", "scene_graph": {"children": [
            {"type": "playspace-center", "properties": {"sgid": 1, "set-center": true,
                                                        "set-forward": true}},
            {"type": "playspace-outline", "properties": {"sgid": 2, "center-dot-radius": 0.1,
                                                         "center-color-hsv": [0.3333, 1, 1]}}]}})"),
              VRMailboxError_None);
    // The centre's dot shows once the head has set it.
    ASSERT_TRUE(WaitForHeadsetPicture([](const HeadsetPicture_t& picture) {
        return std::ranges::count_if(picture.pixels, [](const Rgba_t& pixel) {
                   return pixel.IsNear(k_green, 60);
               }) > 100;
    }));

    // The message carries no numbers: what is committed is the drawing as it stands, which is why
    // its dot had to be seen first.
    ASSERT_EQ(
        mailbox.SendMessage(k_pchSystemLayerMailbox, R"({"type": "commit_playspace_radius"})"),
        VRMailboxError_None);
    std::optional<VREvent_t> announced;
    EXPECT_TRUE(WaitFor([&] {
        // Testing for a found event first stops the polling at the first match and leaves later
        // events in the queue.
        for (VREvent_t event; !announced && VRSystem()->PollNextEvent(&event, sizeof(event));) {
            if (event.eType == VREvent_RoomSetupChanged)
                announced = event;
        }
        return announced.has_value();
    }));
    // If no event came, the other value makes this fail as a mismatch, without reading an empty
    // optional.
    EXPECT_EQ(announced ? announced->data.eRoomSetupChange : RoomSetupChange_Cleared,
              RoomSetupChange_PlayArea);
    // Standing space now starts below the head.
    TrackedDevicePose_t head{};
    EXPECT_TRUE(WaitFor([&] {
        VRSystem()->GetDeviceToAbsoluteTrackingPose(TrackingUniverseStanding, 0, &head, 1);
        const HmdVector3_t vHead = Matrix34_GetTranslation(head.xfDeviceToAbsoluteTracking);
        // The head has not moved since it was put at 0.5, 0.7, so it can reach zero only if the
        // origin of standing space moved below it.
        return std::abs(vHead.v[0]) < 0.01f && std::abs(vHead.v[2]) < 0.01f;
    }));
    // The circle of the drawing's radius, 1 m, around it.
    uint32_t unWalls = 0;
    // The first call, without a buffer, only asks for the number of walls; the second fills a
    // vector of that size.
    VRChaperoneSetup()->GetLiveCollisionBoundsInfo(nullptr, &unWalls);
    std::vector<HmdQuad_t> walls(unWalls);
    ASSERT_TRUE(VRChaperoneSetup()->GetLiveCollisionBoundsInfo(walls.data(), &unWalls));
    // A rectangle would have four walls, so at least eight are asked for to take the bounds for a
    // circle.
    ASSERT_GE(unWalls, 8u);
    for (const HmdQuad_t& wall : walls) {
        // The first corner is taken as a point at the wall's foot; its distance from the origin
        // across the floor is the radius.
        const HmdVector3_t vFoot = wall.vCorners[0];
        EXPECT_NEAR(std::hypot(vFoot.v[0], vFoot.v[2]), 1, 0.1f);
    }
    ClearInterfaceContext();
}

TEST_F(EmptyRoom, PuttingTheHeadsetOnCentresStandingSpaceWhereItIsWhenTheSettingSaysSo) {
    // Off the head where the setting comes on, so that only the sensor can say when to centre.
    ASSERT_EQ(DebugRequest(0, "input /proximity 0"), "ok");
    ASSERT_EQ(DebugRequest(0, "pose 1 1.6 0.5 0 0 0"), "ok");
    SetSetting("internal", "autoCenterPlayArea", true);
    // Moved and turned after the setting came on. Had standing space been centred at that moment,
    // the head would now be 1.8 m and 1.1 m off, not at zero.
    ASSERT_EQ(DebugRequest(0, "pose -0.8 1.6 -0.6 40 0 0"), "ok");
    ASSERT_EQ(DebugRequest(0, "input /proximity 1"), "ok");

    // Kept outside the wait so that the failure message and the height check can use the last pose
    // read.
    std::optional<HmdVector3_t> head;
    EXPECT_TRUE(WaitFor([&] {
        TrackedDevicePose_t pose{};
        VRSystem()->GetDeviceToAbsoluteTrackingPose(TrackingUniverseStanding, 0, &pose, 1);
        head = Matrix34_GetTranslation(pose.xfDeviceToAbsoluteTracking);
        return pose.bPoseIsValid && std::abs(head->v[0]) < 0.01f && std::abs(head->v[2]) < 0.01f;
    })) << "head at "
        << head->v[0] << ", " << head->v[2];
    EXPECT_NEAR(head->v[1], 1.6f, 0.01f) << "the floor stays where it was";
}

/// With a desktop whose folder opener only writes down what it was asked to show.
class RoomOnARecordingDesktop : public EmptyRoom {
protected:
    RoomOnARecordingDesktop() {
        // Writes its argument to a file beside the script and then renames it, so that the .out
        // file is complete as soon as it exists.
        WriteFile(TempPath("xdg-open"), "#!/bin/sh\nprintf '%s' \"$1\" >\"$0.new\"\n"
                                        "mv \"$0.new\" \"$0.out\"\n");
        // WriteFile alone need not make the script executable, and without that right it could not
        // be run as a program.
        std::filesystem::permissions(TempPath("xdg-open"), std::filesystem::perms::owner_all);
        // Put in front of the old value, so that this opener is found before the desktop's own,
        // while other programs are still found.
        SetVariable("PATH", TempPath() + ":" + GetEnvironmentVariableAsString("PATH"));
    }

    /// Asks with the tool, and waits for the folder of the eyes' pictures. The one before goes,
    /// since both may be named by the same second.
    std::optional<std::filesystem::path> DumpSystemLayerTextures() {
        RemoveDumps();
        // A dump counts once the colour pictures of both eyes exist, though they may still be
        // being written. With the error code, a screenshots folder that does not exist yet gives
        // an empty listing and no exception.
        const auto findDump = [&]() -> std::optional<std::filesystem::path> {
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator(m_sScreenshots, error)) {
                if (std::filesystem::exists(entry.path() / "systemlayer_right_color.png", error) &&
                    std::filesystem::exists(entry.path() / "systemlayer_left_color.png", error))
                    return entry.path();
            }
            return std::nullopt;
        };
        // Any complete folder would satisfy the wait below, so one left over would be taken for
        // the new dump.
        EXPECT_FALSE(findDump()) << "an earlier dump was left behind";
        CChildProcess hubctl = StartProgram(
            {RuntimePath("bin/linux64/hubctl"), "--compositorcmd", "dump_systemlayer_textures"});
        // The tool's success does not mean that the pictures are written, hence the separate wait
        // for the folder.
        EXPECT_EQ(hubctl.Wait(), 0);
        std::optional<std::filesystem::path> dump;
        EXPECT_TRUE(WaitFor([&] { return (dump = findDump()).has_value(); }));
        // Remembered for removal by the next request or the destructor. If the wait timed out, the
        // result is empty and the caller has to check it.
        if (dump)
            m_dumps.push_back(*dump);
        return dump;
    }
    ~RoomOnARecordingDesktop() override { RemoveDumps(); }

    void RemoveDumps() {
        // The exchange empties the list before anything is deleted, so a second call finds nothing
        // to do.
        for (const std::filesystem::path& dump : std::exchange(m_dumps, {}))
            std::filesystem::remove_all(dump);
    }

    // The user's data folder, never the runtime folder.
    const std::string m_sScreenshots = os::GetDataFolder() + "/lumetra/screenshots";
    // Holds just the folders that this fixture found after its own requests, so that the user's
    // other screenshots are left alone.
    std::vector<std::filesystem::path> m_dumps;
};

/// A file that is still being written does not read.
std::optional<Image_t> WaitForImage(const std::filesystem::path& file) {
    std::optional<Image_t> image;
    // Reads the file afresh on each attempt until it decodes. After a timeout the failure is
    // recorded and the result is empty, so callers test it before use.
    EXPECT_TRUE(WaitFor([&] { return (image = ReadImageFile(file.string())).has_value(); }))
        << file;
    return image;
}

/// The picture's middle row from left to right: where red shows, on average, less where blue does.
testing::AssertionResult ShowsRedLeftOfBlue(const Image_t& image) {
    // Sums of the column numbers, divided by the counts at the end. Red in columns 40 to 49
    // averages 44.5 and blue in 50 to 59 averages 54.5, which passes; a mirrored picture fails.
    double flRed = 0, flBlue = 0;
    uint32_t unRed = 0, unBlue = 0;
    for (uint32_t x = 0; x < image.unWidth; ++x) {
        const uint8_t* pPixel = image.Pixel(x, image.unHeight / 2);
        if (pPixel[0] > 200 && pPixel[1] < 40 && pPixel[2] < 40)
            flRed += x, ++unRed;
        if (pPixel[2] > 200 && pPixel[0] < 40 && pPixel[1] < 40)
            flBlue += x, ++unBlue;
    }
    // Without this check a missing colour would lead to a division by zero.
    if (unRed == 0 || unBlue == 0)
        return testing::AssertionFailure() << unRed << " red and " << unBlue << " blue pixels";
    if (flRed / unRed >= flBlue / unBlue)
        return testing::AssertionFailure()
               << "red at " << flRed / unRed << ", blue at " << flBlue / unBlue;
    return testing::AssertionSuccess();
}

// Asks for two dumps, one of the normal drawing and one with multisampling off, and compares the
// files that each leaves. It also checks which folder the desktop was asked to open.
TEST_F(RoomOnARecordingDesktop, TheSystemLayersTexturesAreWrittenToTheScreenshotsFolderOnRequest) {
    // Red on the left, blue on the right, two metres ahead.
    VROverlayHandle_t ulOverlay = k_ulOverlayHandleInvalid;
    ASSERT_EQ(VROverlay()->CreateOverlay("test.halves", "Halves", &ulOverlay), VROverlayError_None);
    std::vector<Rgba_t> halves(8 * 8, k_red);
    // The remainder is the column in a row of eight: pixel 11 is in column 3 and red, pixel 12 in
    // column 4 and blue.
    for (size_t i = 0; i < halves.size(); ++i)
        halves[i] = i % 8 < 4 ? k_red : k_blue;
    ASSERT_EQ(VROverlay()->SetOverlayRaw(ulOverlay, halves.data(), 8, 8, 4), VROverlayError_None);
    ASSERT_EQ(ShowRelativeToTheHead(ulOverlay, 1, Matrix34_FromTranslation({{0, 0, -2}})),
              VROverlayError_None);
    ASSERT_TRUE(WaitForHeadsetPicture([](const HeadsetPicture_t& picture) {
        // Slightly left of the middle, so on the red half. The overlay must be in the picture
        // before a dump is asked for.
        return picture.AtEye(0, 0.45f, 0.5f).IsNear(k_red, 40);
    }));

    const auto dump = DumpSystemLayerTextures();
    ASSERT_TRUE(dump);
    for (const char* pchEye : {"left", "right"}) {
        SCOPED_TRACE(pchEye);
        const auto image =
            WaitForImage(*dump / ("systemlayer_" + std::string(pchEye) + "_color.png"));
        if (image) {
            EXPECT_TRUE(ShowsRedLeftOfBlue(*image));
        }
    }
    EXPECT_FALSE(std::filesystem::exists(*dump / "systemlayer_left_depth.png"))
        << "multisampled depth cannot be read";
    EXPECT_TRUE(WaitFor([&] { return FileExists(TempPath("xdg-open.out")); }));
    // The folder opened is the one that holds the dumps, not the dump's own.
    EXPECT_EQ(std::filesystem::path(ReadTextFile(TempPath("xdg-open.out"))),
              std::filesystem::path(m_sScreenshots).lexically_normal());

    // Drawn without multisampling, the depth is written too: the controllers stand before the sky.
    InitInterfaceContext(
        [](const char* pchName) { return VR_GetGenericInterface(pchName, nullptr); }, false);
    CVRReplyMailbox mailbox;
    ASSERT_EQ(mailbox.Register("test"), VRMailboxError_None);
    // The node belongs to the overlay made above and gets an id, by which the request below can
    // ask for it.
    ASSERT_EQ(mailbox.SendMessage(k_pchSystemLayerMailbox, R"({"type": "update_scene_graph",
        "owning_overlay_key": "test.halves", "scene_graph": {"type": "constructglobals",
            "properties": {"sgid": 1, "id": "globals",
                           "systemlayer-msaa-enable-override": false}}})"),
              VRMailboxError_None);
    // Answered after a frame that walked the tree, and so drew without multisampling.
    Json::Value request, reply;
    request["type"] = "transform_request";
    request["id"] = "globals";
    // Repeated until a reply has a transform in it; a failed exchange or a null transform means
    // another try.
    ASSERT_TRUE(WaitFor([&] {
        return !mailbox.SendAndWaitForReply(k_pchSystemLayerMailbox, request, "transform_response",
                                            reply) &&
               !reply["transform"].isNull();
    }));
    // This removes the first dump's folder, so the path in dump must not be used from here on.
    const auto next = DumpSystemLayerTextures();
    ASSERT_TRUE(next);
    // The last that is written.
    const std::optional<Image_t> depth = WaitForImage(*next / "systemlayer_right_depth.png");
    if (depth) {
        // The pixels are stored as bytes, four to a pixel, so the index is scaled to reach the
        // first channel. Nearer things are darker, and values from 250 up count as far.
        const auto isNear = [&](size_t i) { return depth->pixels[i * 4] < 250; };
        const size_t unPixels = depth->pixels.size() / 4;
        const auto unNear = std::ranges::count_if(std::views::iota(size_t{0}, unPixels), isNear);
        // Both bounds are needed: an empty depth picture would have nothing near, and one that was
        // never cleared to far could be near everywhere.
        EXPECT_GT(unNear, 100);
        EXPECT_LT(unNear, unPixels / 2);
    }
    mailbox.Unregister();
    ClearInterfaceContext();
}

/// The room as it is without settings of its own.
class DefaultRoom : public EmptyRoom {
protected:
    // Runs after the base class's constructor, so this value replaces one set there.
    DefaultRoom() { SetSetting("lumetra", "background", ""); }
};

TEST_F(DefaultRoom, TheSkyShowsAboveUnlessTheBackgroundIsAColour) {
    ASSERT_EQ(DebugRequest(0, "pose 0 1.6 0 0 60 0"), "ok");
    // Blue has to lead red by more than 8 and lie between 13 and 119. A pixel of 10, 14, 30
    // passes; black and any neutral grey fail.
    const auto isNightSky = [](Rgba_t pixel) {
        return pixel.b > pixel.r + 8 && pixel.b > 12 && pixel.b < 120;
    };
    EXPECT_TRUE(WaitForHeadsetPicture([&](const HeadsetPicture_t& picture) {
        return isNightSky(picture.AtEye(0)) && isNightSky(picture.AtEye(1));
    }));
    SetSetting("lumetra", "background", "#000000");
    EXPECT_TRUE(WaitForHeadsetPicture([&](const HeadsetPicture_t& picture) {
        // The tolerance of 2 excludes every pixel that counted as sky, since those have a blue
        // above 12. A picture from before the change cannot pass.
        return picture.AtEye(0).IsNear(k_black, 2) && picture.AtEye(1).IsNear(k_black, 2);
    }));
}

struct DashboardAtStart_t {
    const char* pchInitialOverlay;
    bool bEnabled;
    bool bVisible;
};

/// The test's process connects first, as an overlay application that launches nothing.
class DashboardAtStart : public StoppedSystem,
                         public testing::WithParamInterface<DashboardAtStart_t> {
protected:
    // The settings are written before the system starts, because what is tested is how the
    // dashboard comes up. The connection follows the start, since it needs a running system.
    void SetUp() override {
        SetSetting("internal", "dashboardInitialOverlay", GetParam().pchInitialOverlay);
        SetSetting("dashboard", "enableDashboard", GetParam().bEnabled);
        StartSystem();
        ASSERT_EQ(VR_Init(VRApplication_Overlay), VRInitError_None);
        ASSERT_NE(SceneMixer(), nullptr);
    }
    // Disconnects before the base class's destructor runs.
    ~DashboardAtStart() override { VR_ShutdownInternal(); }
};

TEST_P(DashboardAtStart, OpensOnlyForAnOverlayNamedToOpenWithWhileTheDashboardIsEnabled) {
    // The visibility is read just once, so the system layer must be up by then; before that, the
    // rows that expect a closed dashboard would pass for nothing.
    ASSERT_TRUE(WaitForLog("scenemixer.txt", "System layer initialized"));
    EXPECT_EQ(VROverlay()->IsDashboardVisible(), GetParam().bVisible);
}

// The last two rows differ only in whether the dashboard is enabled, and so show that this setting
// overrules the named overlay.
INSTANTIATE_TEST_SUITE_P(Settings, DashboardAtStart,
                         testing::Values(DashboardAtStart_t{"", true, false},
                                         DashboardAtStart_t{"system.desktop", true, true},
                                         DashboardAtStart_t{"system.desktop", false, false}));

} // namespace
