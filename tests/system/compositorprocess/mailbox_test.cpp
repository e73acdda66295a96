/*
 * Drives the compositor and its system layer with JSON messages sent to their mailboxes, and looks
 * for the effect in the picture, the log, the settings, the server's events or the shared system
 * layer state. The CompositorMailboxes fixture first brings the compositor up, then makes the test
 * process a background client with a mailbox of its own. Command sends and returns at once,
 * whereas Ask repeats its request until a reply comes, so tests that use Command must wait for a
 * visible result. OverlayOwner is a child process whose overlays and dashboard block must be
 * cleared or handed on when it is killed.
 */
#include "runningcompositor.h"

#include "tandril/tandril_api.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/mailbox/vrreplymailbox.h"
#include "vrcommon/overlays/sharedoverlay.h"
#include "vrcommon/paths/systemvalues.h"
#include "vrcommon/sharedstate/fademessages.h"
#include "vrcore/ipc/sharedresourcenamespace.h"
#include "vrcore/json.h"
#include "vrcore/strings.h"

#include <gmock/gmock.h>

#include <set>

using namespace support;
using namespace vr;

namespace {

// VR_Init has to succeed first, because the interface context fetches its interfaces through
// VR_GetGenericInterface. Child processes call this too, as each process needs a connection of its
// own.
bool BecomeAClient() {
    if (VR_Init(VRApplication_Background) != VRInitError_None)
        return false;
    InitInterfaceContext(
        [](const char* pchName) { return VR_GetGenericInterface(pchName, nullptr); }, false);
    return true;
}

class CompositorMailboxes : public RunningCompositor {
protected:
    // The base class goes first, so that there is a running system to connect to. The mailbox and
    // the system layer's block come after the client connection.
    void SetUp() override {
        RunningCompositor::SetUp();
        ASSERT_TRUE(BecomeAClient());
        ASSERT_EQ(m_mailbox.Register("test"), VRMailboxError_None);
        ASSERT_TRUE(m_systemLayer.Init());
    }
    // Takes things down in the reverse order of SetUp. A test that has already disconnected by
    // itself passes through the same calls a second time here.
    ~CompositorMailboxes() override {
        m_mailbox.Unregister();
        ClearInterfaceContext();
        VR_ShutdownInternal();
    }

    static Json::Value Message(const std::string& sType) {
        Json::Value message;
        message["type"] = sType;
        return message;
    }
    void Command(const std::string& sType) {
        m_mailbox.SendJsonMessage(k_pchCompositorMailbox, Message(sType));
    }
    // The reply is recognised by its type: get_debug_commands is answered by
    // get_debug_commands_response. SendAndWaitForReply returns an error code, so zero ends the
    // loop and anything else sends the request again. A request should therefore bear being
    // handled more than once. If no reply comes in time, the test is marked as failed but goes on
    // with an empty value.
    Json::Value Ask(const char* pchMailbox, const Json::Value& request) {
        Json::Value reply;
        const std::string sReplyType = request["type"].asString() + "_response";
        EXPECT_TRUE(WaitFor([&] {
            return !m_mailbox.SendAndWaitForReply(pchMailbox, request, sReplyType, reply);
        }));
        return reply;
    }

    /// Lets a paused successor take the old process's overlays, then kills the old one.
    void HandOverThenKill(CChildProcess& old, CSceneApp& successor) {
        Json::Value transition = Message("prepare_internal_process_transition");
        transition["old_pid"] = old.Id();
        transition["new_pid"] = successor.Process().Id();
        // Ask, not a plain send: the reply shows that the system layer has dealt with the
        // transition before the old process dies.
        Ask(k_pchSystemLayerMailbox, transition);
        old.Kill();
        // A failed assertion leaves this helper only, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(Server().WaitForEvent([&](const VREventRecord_t& event) {
            return event.eType == VREvent_ProcessQuit && event.data.process.unPid == old.Id();
        }));
    }

    CVRReplyMailbox m_mailbox;
    CSharedBlock<SystemLayerSharedState_t> m_systemLayer;
};

TEST_F(CompositorMailboxes, CommandsChangeThePictureAndNoneUpsetsTheCompositor) {
    // White has all three channels at full, so showing a single channel gives that pure colour:
    // blue for channel_mode_blue, red for channel_mode_red.
    const CSceneApp app({"colors 255 255 255 255 255 255"});
    ASSERT_TRUE(WaitForEyes(k_white, k_white));
    Command("channel_mode_blue");
    EXPECT_TRUE(WaitForEyes(k_blue, k_blue));

    std::set<std::string> names;
    const Json::Value reply = Ask(k_pchCompositorMailbox, Message("get_debug_commands"));
    for (const Json::Value& command : reply["commands"])
        names.insert(command["command"].asString());
    EXPECT_TRUE(names.contains("disable_theater_mode"));
    // It is accepted as a message further down all the same, so the list does not name everything
    // that the mailbox understands.
    EXPECT_FALSE(names.contains("set_backbuffer_count"));

    // Twice, which undoes each toggle. Those left out would write beside the runtime.
    for (const std::string& sName : names) {
        // The prefixes stand in the loop's condition, so a name that is left out is not sent even
        // once.
        for (int i = 0; i < 2 && !sName.starts_with("screenshot") && !sName.starts_with("gpu") &&
                        !sName.starts_with("dump");
             ++i)
            Command(sName);
    }
    // Sent without a count, which is read as 0 and refused in the log.
    Command("set_backbuffer_count");
    Command("channel_mode_red");
    Command("user_brightness_increment");
    EXPECT_TRUE(WaitForCompositorLog("Invalid backbuffer count specified: 0"));
    EXPECT_TRUE(WaitForCompositorLog("GC amount 1.00"));
    // A picture that still follows the last channel command shows that the compositor survived all
    // the commands before it.
    EXPECT_TRUE(WaitForEyes(k_red, k_red));
}

TEST_F(CompositorMailboxes, TheSystemLayerListsItsCommandsAndNoneUpsetsTheCompositor) {
    const Json::Value reply = Ask(k_pchSystemLayerMailbox, Message("get_debug_commands"));
    std::vector<std::string> names;
    for (const Json::Value& command : reply["commands"]) {
        EXPECT_EQ(command["mailbox"].asString(), k_pchSystemLayerMailbox);
        names.push_back(command["command"].asString());
    }
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "system_dashboard_toggle");
    EXPECT_LT(std::ranges::find(names, "grid_mode_cycle"), std::ranges::find(names, "debug_mips"));
    // Needed beside the comparison above: a missing debug_mips would be found at end(), and any
    // name present comes before that.
    EXPECT_NE(std::ranges::find(names, "debug_mips"), names.end());
    // Each once, however many parts of the system layer offer them.
    EXPECT_EQ(names.size(), 21u);
    // A set drops duplicates, so equal sizes mean that no name occurs twice.
    EXPECT_EQ(std::set(names.begin(), names.end()).size(), names.size());
    EXPECT_EQ(names.back(), "quick_reset_room_setup");
    EXPECT_EQ(names[2], "camera_room_view_toggle");

    // Twice, which undoes each toggle. A dump would write beside the runtime.
    for (const std::string& sName : names)
        for (int i = 0; i < 2 && !sName.starts_with("dump"); ++i)
            Command(sName);
    Command("debug_mips");
    EXPECT_TRUE(WaitForCompositorLog("debug_mips: mode=1"));
    // A reply shows that the system layer still reads its mailbox after the whole series, and the
    // next line that the process lives.
    Ask(k_pchSystemLayerMailbox, Message("get_debug_commands"));
    EXPECT_FALSE(m_compositor->HasExited());
}

/// Begins with a bounds style beyond the last one. Only the compositor changes it afterwards, so
/// that it never cycles from a value that it has not heard of yet.
class BoundsStyles : public CompositorMailboxes {
protected:
    // Set in the constructor, which runs before SetUp starts the compositor, so these are the
    // values it begins with.
    BoundsStyles() {
        SetSetting("collisionBounds", "CollisionBoundsStyle", 9);
        SetSetting("collisionBounds", "CollisionBoundsGroundPerimeterOn", true);
    }
};

// Starting from 9, the first command leads to 0, the next four to 1, 2, 3 and 4, and the sixth
// wraps to 0 again. The perimeter setting begins as true and must be turned off with the first
// step.
TEST_F(BoundsStyles, CyclingWrapsAndOnlyTheLastStyleDrawsTheGroundPerimeter) {
    for (const auto& [nStyle, bPerimeter] :
         {std::pair{0, false}, {1, false}, {2, false}, {3, false}, {4, true}, {0, false}}) {
        SCOPED_TRACE(nStyle);
        m_mailbox.SendJsonMessage(k_pchSystemLayerMailbox, Message("collision_bounds_style_cycle"));
        // Both settings must match at the same moment. Waiting here also keeps the next command
        // from being sent before this step has been seen.
        EXPECT_TRUE(WaitFor([&] {
            return VRSettings()->GetInt32("collisionBounds", "CollisionBoundsStyle") == nStyle &&
                   VRSettings()->GetBool("collisionBounds", "CollisionBoundsGroundPerimeterOn") ==
                       bPerimeter;
        }));
    }
}

TEST_F(CompositorMailboxes, TheStageTakesItsSettingsAsTextAndKeepsItsPathTerminated) {
    Json::Value stage = Message("set_stage");
    stage["inner_radius"] = "0.75";
    // A number on purpose, beside the text of the inner radius: both forms must be accepted.
    stage["outer_radius"] = 3;
    // Red is FF, so 1, and the alpha is hexadecimal 80, so 128 of 255 or about 0.502.
    stage["html_color"] = "#FF000080";
    stage["culling"] = "backface";
    stage["greyscale"] = true; // Only the text "true" counts.
    stage["wireframe"] = "true";
    stage["path"] = std::string(300, 'p');
    m_mailbox.SendJsonMessage(k_pchSystemLayerMailbox, stage);
    // The path serves as the sign that the message has been handled, so the other fields are read
    // only after it.
    ASSERT_TRUE(WaitFor([&] { return m_systemLayer.Lock()->stage.rchPath[0] != '\0'; }));
    {
        // Copied under the lock, so the checks below all see one state of the block.
        const StageOverride_t written = m_systemLayer.Lock()->stage;
        EXPECT_FLOAT_EQ(written.flInnerRadius, 0.75f);
        EXPECT_FLOAT_EQ(written.flOuterRadius, 3);
        EXPECT_EQ(written.flFresnel, 0);
        EXPECT_THAT(
            (std::array{written.secondaryColor.r, written.secondaryColor.g,
                        written.secondaryColor.a}),
            testing::Pointwise(testing::FloatNear(1e-5f), std::array{1.f, 0.f, 128 / 255.f}));
        EXPECT_EQ(
            (std::array<bool, 3>{written.bBackfaceCulling, written.bWireframe, written.bGreyscale}),
            (std::array{true, true, false}));
        // The 300 letters do not fit. One less than the buffer's size is kept, which leaves room
        // for the terminating zero.
        EXPECT_EQ(StringFromBuffer(written.rchPath), std::string(written.rchPath.size() - 1, 'p'));
    }

    // Fields that a message omits go back to their defaults instead of keeping the earlier values:
    // the inner radius falls from 0.75 to 0. A colour that is not in the # form gives 0 for red
    // and 1 for alpha.
    Json::Value bare = Message("set_stage");
    bare["path"] = "stage.obj";
    bare["html_color"] = "red";
    m_mailbox.SendJsonMessage(k_pchSystemLayerMailbox, bare);
    // The earlier path began with p, so an s can come only from the second message.
    ASSERT_TRUE(WaitFor([&] { return m_systemLayer.Lock()->stage.rchPath[0] == 's'; }));
    const StageOverride_t written = m_systemLayer.Lock()->stage;
    EXPECT_EQ(written.flInnerRadius, 0);
    EXPECT_EQ((std::array{written.secondaryColor.r, written.secondaryColor.a}),
              (std::array{0.f, 1.f}));
    EXPECT_FALSE(written.bBackfaceCulling || written.bWireframe);
}

TEST_F(CompositorMailboxes, TheDashboardsVisibilityIsAnnouncedOnlyWhenItChanges) {
    const auto Visibility = [&](bool bVisible) {
        Json::Value message = Message("set_dashboard_visibility");
        message["visible"] = bVisible;
        // Sent when hiding too, yet the event for the hiding must carry the invalid index.
        message["tracked_device_index"] = 1;
        m_mailbox.SendJsonMessage(k_pchSystemLayerMailbox, message);
    };
    Visibility(true);
    Visibility(true);
    Visibility(false);
    std::vector<std::pair<EVREventType, TrackedDeviceIndex_t>> seen;
    // The predicate collects as it waits and stops at the deactivation. A second activation,
    // caused by the repeated message, would come before that and spoil the comparison.
    ASSERT_TRUE(Server().WaitForEvent([&](const VREventRecord_t& event) {
        if (event.eType == VREvent_DashboardActivated ||
            event.eType == VREvent_DashboardDeactivated)
            seen.emplace_back(event.eType, event.unDeviceIndex);
        return event.eType == VREvent_DashboardDeactivated;
    }));
    EXPECT_EQ(seen,
              (decltype(seen){{VREvent_DashboardActivated, 1},
                              {VREvent_DashboardDeactivated, k_unTrackedDeviceIndexInvalid}}));
    EXPECT_FALSE(IsDashboardVisible());
}

TEST_F(CompositorMailboxes, ARawImageWhoseBlockIsMissingFailsAndMakesNoBlock) {
    VROverlayHandle_t ulOverlay = 0;
    ASSERT_EQ(SharedOverlay_Create(*m_systemLayer.Lock(), "raw", "raw", ulOverlay),
              VROverlayError_None);
    Json::Value message = Message("set_overlay");
    // The handle travels as hexadecimal text: 255 would be sent as 0xff.
    message["overlay_handle"] = "0x" + FormatString("%llx", (unsigned long long)ulOverlay);
    message["shared_memory_block"] = "4040";
    message["width"] = 2;
    message["height"] = 2;
    m_mailbox.SendJsonMessage(k_pchSystemLayerMailbox, message);
    VREvent_t event{};
    // Other events for the overlay may come first. They are taken from the queue and passed over
    // until the failure turns up.
    EXPECT_TRUE(WaitFor([&] {
        return VROverlay()->PollNextOverlayEvent(ulOverlay, &event, sizeof(event)) &&
               event.eType == VREvent_ImageFailed;
    }));
    // The name is the one that goes with 4040 in the message. Opening it must fail, since looking
    // for a missing block may not create it.
    EXPECT_FALSE(
        OpenNamespacedSharedMemory("SetOverlayRawBlock_4040", 16, IPC::ESharedMemAccess::ReadOnly));
}

/// On the virtual display, whose frame cycle waits for each step.
class SteppedCompositor : public CompositorMailboxes {
protected:
    // The display is chosen before the base class starts the system.
    void SetUp() override {
        SetSetting("driver_null", "output", "virtualDisplay");
        SetSetting("driver_null", "showPanel", false);
        CompositorMailboxes::SetUp();
    }
};

TEST_F(SteppedCompositor, EachRequestLetsAFrameThroughAndTheCompositorStillEndsWhenAsked) {
    CSceneApp app;
    ASSERT_TRUE(WaitForEyes(k_red, k_green));
    Command("latency_testing_toggle");
    // The command has no reply, so the special timeout in the shared block tells when stepping has
    // begun.
    ASSERT_TRUE(WaitFor([&] {
        return m_state.Lock()->nPoseWaitTimeoutMs ==
               CompositorSharedState_t::k_nSingleFrameStepping;
    }));
    // The application is held in its wait for the next frame, and reads the command only once a
    // step lets that frame through.
    app.Post("colors 0 0 255 255 255 255");

    // The number of the last picture seen. A step counts only if it brings a higher one, so a
    // picture shown before cannot be taken for its result.
    uint64_t ulShown = GetHeadsetPicture().value().ulNumber;
    bool bStepped = true;
    const auto isNewColour = [](Rgba_t pixel, Rgba_t expected) {
        // Alpha is levelled out, because only the colour matters here.
        pixel.a = 255;
        return pixel.IsNear(expected, 10);
    };
    // Each pass asks for one step and waits for one new picture. The colours may need several, as
    // the command reaches the application a frame late.
    EXPECT_TRUE(WaitFor([&] {
        Command("single_frame_stepping_request");
        const std::optional<HeadsetPicture_t> picture = WaitForHeadsetPicture(
            [&](const HeadsetPicture_t& next) { return next.ulNumber > ulShown; });
        // Returning true ends the waiting at once when a step brings no picture. The flag then
        // tells this failure from success.
        if (!picture)
            return !(bStepped = false);
        ulShown = picture->ulNumber;
        return isNewColour(picture->AtEye(0), k_blue) && isNewColour(picture->AtEye(1), k_white);
    }));
    EXPECT_TRUE(bStepped);
    // Fetched only now, since Post did not wait for the answer.
    EXPECT_EQ(app.TakeAnswer("colors"), "ok");

    // Its render thread waits for the next step, and must see the quit.
    m_compositor->Signal(os::ESignal::Terminate);
    EXPECT_EQ(m_compositor->Wait(), 0);
}

TEST_F(CompositorMailboxes, FadesCoverTheSceneAndEndWithTheirProcess) {
    const CSceneApp app;
    ASSERT_TRUE(WaitForEyes(k_red, k_green));
    // This fade has no duration, no colour and a type given as a bare number. The blue one after
    // it must work regardless.
    m_mailbox.SendJsonMessage(k_pchSystemLayerMailbox,
                              BuildFadeToColorMessage(0, {}, EFadeType(3)));
    m_mailbox.SendJsonMessage(k_pchSystemLayerMailbox,
                              BuildFadeToColorMessage(0.1f, {0, 0, 1, 1}, FadeType_Foreground));
    EXPECT_TRUE(WaitForEyes(k_blue, k_blue));

    // The test's process lives on, but its client connection ends, and with that its fade must go.
    // WaitForEyes can still be used, as the application keeps rendering.
    m_mailbox.Unregister();
    ClearInterfaceContext();
    VR_ShutdownInternal();
    EXPECT_TRUE(WaitForEyes(k_red, k_green));
}

/// Shows an overlay of each key, and blocks the dashboard.
CHILD_PROCESS(OverlayOwner) {
    CSharedBlock<SystemLayerSharedState_t> state;
    if (!BecomeAClient() || !state.Init())
        return 1;
    for (const std::string& sKey : arguments) {
        // One lock spans creating the overlay, showing it and setting its flag, so nobody who
        // takes the lock sees it half made.
        const auto pState = state.Lock();
        VROverlayHandle_t ulOverlay = 0;
        SharedOverlay_Create(*pState, sKey, sKey, ulOverlay);
        pState->GetOverlay(ulOverlay)->ucStateBits |= OverlayState_Shown;
        // The flag is set for the key "handed over" and cleared for others, so one process can own
        // overlays of both kinds.
        SetOverlayFlags(*pState, ulOverlay, VROverlayFlags_TransferOwnershipToInternalProcess,
                        sKey == "handed over");
        SystemLayerState_SetEnabledFlag(*pState, false);
    }
    TellParent("ready");
    HearParent();
    return 0;
}

TEST_F(CompositorMailboxes, OverlaysGoWithTheirProcessUnlessItHandsThemOver) {
    const auto Exists = [&](const char* pchKey) {
        VROverlayHandle_t ulOverlay = 0;
        return SharedOverlay_Find(*m_systemLayer.Lock(), pchKey, ulOverlay) == VROverlayError_None;
    };
    CChildProcess plain = StartChild("OverlayOwner", {"plain"});
    // The event shows that the overlay has been noticed. Killing the child sooner could leave
    // nothing to clear.
    ASSERT_TRUE(Server().WaitForEvent(VREvent_OverlayShown));
    plain.Kill();
    EXPECT_TRUE(WaitFor([&] { return !Exists("plain"); }));
    // The child had switched the dashboard off, and that block must end with it.
    EXPECT_TRUE(m_systemLayer.Lock()->bDashboardSummonAllowed);

    CChildProcess old = StartChild("OverlayOwner", {"handed over", "left behind"});
    ASSERT_TRUE(old.WaitForLine("ready"));
    CSceneApp successor({"pause"});
    ASSERT_NO_FATAL_FAILURE(HandOverThenKill(old, successor));
    // Two answered requests show that the system layer has been at work since the death, so the
    // overlay's survival is not merely a clearing that has yet to happen.
    for (int nPass = 0; nPass < 2; ++nPass)
        Ask(k_pchSystemLayerMailbox, Message("get_debug_commands"));
    EXPECT_TRUE(Exists("left behind"));

    // Once the successor renders, the old process's remaining overlay goes, while the transferred
    // one stays.
    successor.Send("resume");
    EXPECT_TRUE(WaitFor([&] { return !Exists("left behind"); }));
    EXPECT_TRUE(Exists("handed over"));
}

TEST_F(CompositorMailboxes, WhenTheSuccessorEndsBeforeItRendersBothLeaveNothingBehind) {
    const auto Exists = [&](const char* pchKey) {
        VROverlayHandle_t ulOverlay = 0;
        return SharedOverlay_Find(*m_systemLayer.Lock(), pchKey, ulOverlay) == VROverlayError_None;
    };
    CChildProcess old = StartChild("OverlayOwner", {"handed over", "left behind"});
    ASSERT_TRUE(old.WaitForLine("ready"));
    CSceneApp successor({"pause"});
    ASSERT_NO_FATAL_FAILURE(HandOverThenKill(old, successor));
    // Killed while still paused, so the handover is never completed and there is no owner left for
    // either overlay.
    successor.Process().Kill();
    EXPECT_TRUE(WaitFor([&] { return !Exists("left behind") && !Exists("handed over"); }));
    EXPECT_TRUE(m_systemLayer.Lock()->bDashboardSummonAllowed);
}

} // namespace
