/*
 * Exercises settings, mailboxes and the store client's interface from a connected process, with an
 * eye to what the client answers without asking the server. TakeRequestCount returns how often the
 * server was asked since the last take, so a test takes once to clear the count, acts, and takes
 * again. A child process or a direct write to shared memory is used where a change has to come
 * from outside the client under test.
 */
#include "system/client/connectedapplication.h"
#include "tandril/mailbox.h"
#include "tandril/quarnprivate.h"
#include "vrcommon/sharedstate/systemlayerstate.h"

using namespace vr;
using namespace testing;

namespace {

using Services = ConnectedApplication;

CHILD_PROCESS(WriteSetting) {
    if (VR_Init(VRApplication_Background))
        return 1;
    VRSettings()->SetFloat("dashboard", "testValue", -2.5f);
    VR_ShutdownInternal();
    return 0;
}

TEST_F(Services, ASettingIsAskedForAgainOnlyAfterAChange) {
    TakeRequestCount(VRMsg_Settings_GetNumeric);
    for (int i = 0; i < 100; ++i) {
        EVRSettingsError eError;
        VRSettings()->GetInt32("dashboard", "testValue", &eError);
        ASSERT_EQ(eError, VRSettingsError_UnsetSettingHasNoDefault);
    }
    EXPECT_EQ(TakeRequestCount(VRMsg_Settings_GetNumeric), 1);

    // The child's requests are in the same log.
    ASSERT_EQ(support::StartChild("WriteSetting").Wait(), 0);
    // Clears what the child and the earlier reads asked for; the wait below then includes the one
    // fetch that the change makes necessary.
    TakeRequestCount(VRMsg_Settings_GetNumeric);
    // The float -2.5 reads as -3 when asked for as an integer. The change comes from another
    // process, so it is waited for.
    ASSERT_TRUE(
        support::WaitFor([] { return VRSettings()->GetInt32("dashboard", "testValue") == -3; }));
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(VRSettings()->GetFloat("dashboard", "testValue"), -2.5f);
    // The integer and the float reads are served by the same fetched value, so together they make
    // one request.
    EXPECT_EQ(TakeRequestCount(VRMsg_Settings_GetNumeric), 1);
}

TEST_F(Services, ATextCutForASmallBufferIsNotServedToALargerOne) {
    SetSetting("test", "text", "seventy");
    // The size counts the terminator: 5 leaves four letters, and 8 just holds all seven. The full
    // sizes come after the cut ones, so a cut text that was kept would show up at 8. Size 0 writes
    // nothing.
    for (const auto& [unSize, pchExpected] :
         {std::pair(0u, "###"), {5u, "seve"}, {3u, "se"}, {8u, "seventy"}, {32u, "seventy"}}) {
        char buffer[32] = "###";
        VRSettings()->GetString("test", "text", buffer, unSize);
        EXPECT_STREQ(buffer, pchExpected);
    }
}

TEST_F(Services, SceneApplicationsMayNotChangeTheUsersSettings) {
    // A scene may write the input binding key but RoomView is refused it, and an overlay may write
    // the key that the scene may not.
    const struct {
        EVRApplicationType eType;
        const char* pchKey;
        EVRSettingsError eExpected;
    } cases[] = {
        {VRApplication_Scene, "fvtaa", VRSettingsError_AccessDenied},
        {VRApplication_Scene, "DEBUGinputBinding", VRSettingsError_None},
        {VRApplication_RoomView, "debugInputBinding", VRSettingsError_AccessDenied},
        {VRApplication_Overlay, "fvtaa", VRSettingsError_None},
    };
    for (const auto& [eType, pchKey, eExpected] : cases) {
        Become(eType);
        EVRSettingsError eError;
        VRSettings()->SetBool("Lumetra", pchKey, true, &eError);
        EXPECT_EQ(eError, eExpected) << pchKey;
        // A refused write must not reach the server at all: the expected count is 0 for a refusal
        // and 1 otherwise.
        EXPECT_EQ(TakeRequestCount(VRMsg_Settings_SetBool), eExpected == VRSettingsError_None);
    }
}

TEST_F(Services, AnEmptyMailboxIsAskedAboutOnce) {
    auto& mailboxes = Get<IVRMailbox>(IVRMailbox_Version);
    MailboxHandle_t ulFirst, ulSecond;
    char firstName[k_unMaxMailboxNameLength], text[64];
    uint32_t unNeeded = 0;
    const auto Poll = [&](MailboxHandle_t ulMailbox, uint32_t unSize) {
        return mailboxes.GetNextMessage(ulMailbox, text, unSize, &unNeeded);
    };

    ASSERT_EQ(mailboxes.RegisterMailbox("group", &ulFirst, firstName, sizeof(firstName)), 0);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(Poll(ulFirst, sizeof(text)), VRMailboxError_NoMessage);
    EXPECT_EQ(TakeRequestCount(VRMsg_ClientMailbox_GetNextMessage), 1);

    // Another holder of the name does not hide the message.
    ASSERT_EQ(mailboxes.SendMailboxMessage(k_ulInvalidMailbox, firstName, R"({"type":"a"})"), 0);
    ASSERT_EQ(mailboxes.RegisterMailbox("group", &ulSecond, nullptr, 0), 0);
    ASSERT_EQ(Poll(ulFirst, 4), VRMailboxError_BufferTooSmall);
    ASSERT_LE(unNeeded, sizeof(text));
    EXPECT_EQ(Poll(ulFirst, unNeeded - 1), VRMailboxError_BufferTooSmall);
    EXPECT_EQ(Poll(ulFirst, unNeeded), VRMailboxError_None);
    EXPECT_THAT(text, HasSubstr(R"("a")"));
    // The three polls since the last take cost one request, since the fetched message is held
    // until a buffer is large enough.
    EXPECT_EQ(TakeRequestCount(VRMsg_ClientMailbox_GetNextMessage), 1);

    EXPECT_EQ(mailboxes.UnregisterMailbox(ulFirst), VRMailboxError_None);
    EXPECT_EQ(Poll(ulFirst, sizeof(text)), VRMailboxError_InvalidHandle);
}

TEST_F(Services, AMailboxMessageIsNotLostWhenItsFetchTimesOutOnAStoppedServer) {
    auto& mailboxes = Get<IVRMailbox>(IVRMailbox_Version);
    MailboxHandle_t ulMailbox;
    char name[k_unMaxMailboxNameLength], text[64];
    uint32_t unNeeded = 0;
    ASSERT_EQ(mailboxes.RegisterMailbox("late", &ulMailbox, name, sizeof(name)), 0);
    ASSERT_EQ(mailboxes.SendMailboxMessage(k_ulInvalidMailbox, name, R"({"type":"a"})"), 0);

    // The server takes the fetch as it goes on, when the client has given up waiting for it.
    ServerProcess().Signal(os::ESignal::Stop);
    EXPECT_EQ(mailboxes.GetNextMessage(ulMailbox, text, sizeof(text), &unNeeded),
              VRMailboxError_InternalFailure);
    ServerProcess().Signal(os::ESignal::Continue);
    EXPECT_TRUE(support::WaitFor([&] {
        return mailboxes.GetNextMessage(ulMailbox, text, sizeof(text), &unNeeded) ==
               VRMailboxError_None;
    }));
    EXPECT_STREQ(text, R"({"type":"a"})");
    // The late answer and the retries must not deliver the message twice.
    EXPECT_EQ(mailboxes.GetNextMessage(ulMailbox, text, sizeof(text), &unNeeded),
              VRMailboxError_NoMessage);
}

TEST_F(Services, TheStoreClientReadsAControllerAsAGamepad) {
    // The one process that needs no compositor for this interface.
    Become(VRApplication_Background, R"({"is_compositor": true})");
    auto& store = Get<IVRQuarnPrivate>(IVRQuarnPrivate_Version);
    // Filled with 7s so that it shows which fields a call writes.
    QuarnControllerInputState_t state{.unButtons = 7, .vAcceleration = {{7}}};
    EXPECT_FALSE(store.GetControllerInputState(0, &state, sizeof(state)));

    VRSettings()->SetBool("input", "alwaysEnableQuarnInput", true);
    Place(k_unLeftHand, {{0, 1, 0}});
    // The smallest accepted size is 40 bytes. It covers unButtons, which is cleared, but not
    // vAcceleration, which keeps its 7 until the full size is passed; a hand at rest then reads
    // 9.8 upwards.
    EXPECT_FALSE(store.GetControllerInputState(0, &state, 39));
    ASSERT_TRUE(store.GetControllerInputState(0, &state, 40));
    EXPECT_EQ(state.unButtons, 0u);
    EXPECT_EQ(state.vAcceleration.v[0], 7);
    ASSERT_TRUE(store.GetControllerInputState(0, &state, sizeof(state)));
    EXPECT_THAT(state.vAcceleration.v, Pointwise(FloatNear(1e-3f), {0.0f, 9.8f, 0.0f}));
}

TEST_F(Services, TheStoreClientFindsOverlaysAndSharedCapabilities) {
    Become(VRApplication_Background, R"({"is_compositor": true})");
    auto& store = Get<IVRQuarnPrivate>(IVRQuarnPrivate_Version);
    EXPECT_EQ(store.GetServerProcessId(), ServerProcess().Id());

    bool capabilities[] = {true, true, true};
    EXPECT_EQ(store.ExchangeCapabilities(capabilities, std::size(capabilities)), 0);
    // The array is both input and output: of the three offered, only the second comes back true.
    EXPECT_THAT(capabilities, ElementsAre(false, true, false));

    CSharedBlock<SystemLayerSharedState_t> layer;
    ASSERT_TRUE(layer.Init());
    // Two slots hold the same key. The one with serial 0 is passed over, so the handle is built
    // from serial 9 and slot 3.
    layer.Lock()->overlayKeys[2] = {.unSerial = 0, .rchKey = {"key"}};
    layer.Lock()->overlayKeys[3] = {.unSerial = 9, .rchKey = {"key"}};
    VROverlayHandle_t ulOverlay = 0;
    EXPECT_EQ(store.FindOverlayByKey("key", &ulOverlay), VROverlayError_None);
    EXPECT_EQ(ulOverlay, MakeOverlayHandle(9, 3));
    EXPECT_EQ(store.FindOverlayByKey("KEY", &ulOverlay), VROverlayError_UnknownOverlay);
}

} // namespace
