#include "runningcompositor.h"

#include "tandril/tandril_api.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/mailbox/vrreplymailbox.h"
#include "vrcommon/overlays/sharedoverlay.h"
#include "vrcommon/sharedstate/fademessages.h"
#include "vrcore/json.h"

#include <set>

using namespace support;
using namespace vr;

namespace {

bool BecomeAClient() {
    if (VR_Init(VRApplication_Background) != VRInitError_None)
        return false;
    InitInterfaceContext(
        [](const char* pchName) { return VR_GetGenericInterface(pchName, nullptr); }, false);
    return true;
}

class CompositorMailboxes : public RunningCompositor {
protected:
    void SetUp() override {
        RunningCompositor::SetUp();
        ASSERT_TRUE(BecomeAClient());
        ASSERT_EQ(m_mailbox.Register("test"), VRMailboxError_None);
        ASSERT_TRUE(m_systemLayer.Init());
    }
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
    Json::Value Ask(const char* pchMailbox, const Json::Value& request) {
        Json::Value reply;
        const std::string sReplyType = request["type"].asString() + "_response";
        EXPECT_TRUE(WaitFor([&] {
            return !m_mailbox.SendAndWaitForReply(pchMailbox, request, sReplyType, reply);
        }));
        return reply;
    }

    CVRReplyMailbox m_mailbox;
    CSharedBlock<SystemLayerSharedState_t> m_systemLayer;
};

TEST_F(CompositorMailboxes, CommandsChangeThePictureAndNoneUpsetsTheCompositor) {
    const CSceneApp app({"colors 255 255 255 255 255 255"});
    ASSERT_TRUE(WaitForEyes(k_white, k_white));
    Command("channel_mode_blue");
    EXPECT_TRUE(WaitForEyes(k_blue, k_blue));

    std::set<std::string> names;
    const Json::Value reply = Ask(k_pchCompositorMailbox, Message("get_debug_commands"));
    for (const Json::Value& command : reply["commands"])
        names.insert(command["command"].asString());
    EXPECT_TRUE(names.contains("disable_theater_mode"));
    EXPECT_FALSE(names.contains("set_backbuffer_count"));

    // Twice, which undoes each toggle. Those left out would write beside the runtime.
    for (const std::string& sName : names) {
        for (int i = 0; i < 2 && !sName.starts_with("screenshot") && !sName.starts_with("gpu"); ++i)
            Command(sName);
    }
    Command("set_backbuffer_count");
    Command("channel_mode_red");
    Command("user_brightness_increment");
    EXPECT_TRUE(WaitForCompositorLog("Invalid backbuffer count specified: 0"));
    EXPECT_TRUE(WaitForCompositorLog("GC amount 1.00"));
    EXPECT_TRUE(WaitForEyes(k_red, k_red));
}

/// On the virtual display, whose frame cycle waits for each step.
class SteppedCompositor : public CompositorMailboxes {
protected:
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
    ASSERT_TRUE(WaitFor([&] {
        return m_state.Lock()->nPoseWaitTimeoutMs ==
               CompositorSharedState_t::k_nSingleFrameStepping;
    }));
    app.Send("colors 0 0 255 255 255 255");

    uint64_t ulShown = GetHeadsetPicture().value().ulNumber;
    bool bStepped = true;
    const auto isNewColour = [](Rgba_t pixel, Rgba_t expected) {
        pixel.a = 255;
        return pixel.IsNear(expected, 10);
    };
    EXPECT_TRUE(WaitFor([&] {
        Command("single_frame_stepping_request");
        const std::optional<HeadsetPicture_t> picture = WaitForHeadsetPicture(
            [&](const HeadsetPicture_t& next) { return next.ulNumber > ulShown; });
        if (!picture)
            return !(bStepped = false);
        ulShown = picture->ulNumber;
        return isNewColour(picture->AtEye(0), k_blue) && isNewColour(picture->AtEye(1), k_white);
    }));
    EXPECT_TRUE(bStepped);

    // Its render thread waits for the next step, and must see the quit.
    m_compositor->Signal(os::ESignal::Terminate);
    EXPECT_EQ(m_compositor->Wait(), 0);
}

TEST_F(CompositorMailboxes, FadesCoverTheSceneAndEndWithTheirProcess) {
    const CSceneApp app;
    ASSERT_TRUE(WaitForEyes(k_red, k_green));
    m_mailbox.SendJsonMessage(k_pchSystemLayerMailbox,
                              BuildFadeToColorMessage(0, {}, EFadeType(3)));
    m_mailbox.SendJsonMessage(k_pchSystemLayerMailbox,
                              BuildFadeToColorMessage(0.1f, {0, 0, 1, 1}, FadeType_Foreground));
    EXPECT_TRUE(WaitForEyes(k_blue, k_blue));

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
        const auto pState = state.Lock();
        VROverlayHandle_t ulOverlay = 0;
        SharedOverlay_Create(*pState, sKey, sKey, ulOverlay);
        pState->GetOverlay(ulOverlay)->ucStateBits |= OverlayState_Shown;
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
    ASSERT_TRUE(Server().WaitForEvent(VREvent_OverlayShown));
    plain.Kill();
    EXPECT_TRUE(WaitFor([&] { return !Exists("plain"); }));
    EXPECT_TRUE(m_systemLayer.Lock()->bDashboardSummonAllowed);

    CChildProcess old = StartChild("OverlayOwner", {"handed over", "left behind"});
    ASSERT_TRUE(old.WaitForLine("ready"));
    CSceneApp successor({"pause"});
    Json::Value transition = Message("prepare_internal_process_transition");
    transition["old_pid"] = old.Id();
    transition["new_pid"] = successor.Process().Id();
    Ask(k_pchSystemLayerMailbox, transition);
    old.Kill();
    ASSERT_TRUE(Server().WaitForEvent([&](const VREventRecord_t& event) {
        return event.eType == VREvent_ProcessQuit && event.data.process.unPid == old.Id();
    }));
    for (int nPass = 0; nPass < 2; ++nPass)
        Ask(k_pchSystemLayerMailbox, Message("get_debug_commands"));
    EXPECT_TRUE(Exists("left behind"));

    successor.Send("resume");
    EXPECT_TRUE(WaitFor([&] { return !Exists("left behind"); }));
    EXPECT_TRUE(Exists("handed over"));
}

} // namespace
