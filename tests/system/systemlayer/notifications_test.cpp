// Notifications, from their owner's calls to the toasts that the system layer shows, queues and
// holds back.

#include "support/system/emptyroom.h"

#include "tandril/internal/overlayinternal.h"
#include "tandril/quarnprivate.h"
#include "tandril/tandril_api.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/mailbox/vrmailbox.h"
#include "vrcommon/mailbox/vrreplymailbox.h"
#include "vrcommon/math/matrix34.h"
#include "vrcommon/sharedstate/fademessages.h"
#include "vrcommon/sharedstate/systemlayerstate.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <ranges>
#include <vector>

using namespace support;
using namespace vr;

namespace {

// Checks which toasts the system layer shows, in which order and when it holds them back, by
// creating notifications for an overlay and watching what comes of them. NotificationOwner polls
// that overlay's event queue, ToastRenderer takes the render requests from a mailbox, and some
// tests also read the shared state block. Waiting for an event uses up the ones before it, so a
// test has to wait for events in the order in which it expects them. Scenes that pause
// notifications are sent as JSON through a reply mailbox, which needs the interface context to be
// set up first.
TANDRIL_ACCESSOR(IVROverlayInternal, OverlayInternal)
TANDRIL_ACCESSOR(IVRQuarnPrivate, QuarnPrivate)

/// An overlay that owns notifications, and hears what becomes of them.
class NotificationOwner {
public:
    // A constructor can't use ASSERT_, which returns a value-less failure, so a failed creation is
    // only recorded here. The key is the one by which the scene in the globals test names its
    // owner.
    NotificationOwner() {
        EXPECT_EQ(VROverlay()->CreateOverlay("test.owner", "owner", &m_ulOverlay),
                  VROverlayError_None);
    }

    /// The event of that type for the notification, keeping the types of those that came first.
    [[nodiscard]] std::optional<VREvent_t> WaitForEvent(VRNotificationId_t unId,
                                                        EVREventType eType) {
        // Polling stops at the match, so later events stay queued for the next call. Events passed
        // over on the way are gone: waiting for one notification's end also discards another's
        // Shown event if that came first.
        std::optional<VREvent_t> found;
        EXPECT_TRUE(WaitFor([&] {
            VREvent_t event{};
            while (!found &&
                   VROverlay()->PollNextOverlayEvent(m_ulOverlay, &event, sizeof(event))) {
                // Noted before the filter below, so that toasts of other notifications count
                // towards the order as well.
                if (event.eType == VREvent_Notification_Shown)
                    shown.push_back(event.data.notification.unId);
                // The type is checked before the id, because the event's data is a union that
                // holds a notification only for these types. The two bounds let Shown, Destroyed
                // and the types numbered between them through.
                if (event.eType < VREvent_Notification_Shown ||
                    event.eType > VREvent_Notification_Destroyed ||
                    event.data.notification.unId != unId)
                    continue;
                // The awaited event is recorded too, so after a wait for Destroyed the list ends
                // with it.
                seen.push_back(static_cast<EVREventType>(event.eType));
                if (event.eType == eType)
                    found = event;
            }
            return found.has_value();
        })) << "no event "
            << eType << " for notification " << unId;
        // Empty after a timeout, which has by then been recorded as a failure. Tests that go on to
        // read the event assert on the result first.
        return found;
    }

    /// A toast with an overlay of its own as content, which by itself would stay for far longer
    /// than a test waits; once it is shown.
    void ShowLongToast(VRNotificationId_t& unToast) {
        // ASSERT_ needs a function that returns void, hence the id as an out parameter. It leaves
        // this function only, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop the test
        // as well.
        VROverlayHandle_t ulContent = k_ulOverlayHandleInvalid;
        ASSERT_EQ(VROverlay()->CreateOverlay("test.content", "content", &ulContent),
                  VROverlayError_None);
        ASSERT_EQ(QuarnPrivate()->CreateOverlayToast(m_ulOverlay, ulContent, 600'000, &unToast),
                  VRNotificationError_None);
        ASSERT_TRUE(WaitForEvent(unToast, VREvent_Notification_Shown));
    }

    VROverlayHandle_t Handle() const { return m_ulOverlay; }

    // Only events of the notification being waited for, in order of arrival. It grows from call to
    // call until a test clears it.
    std::vector<EVREventType> seen;
    /// Of every notification, in the order in which they were shown.
    std::vector<VRNotificationId_t> shown;

private:
    VROverlayHandle_t m_ulOverlay = k_ulOverlayHandleInvalid;
};

/// Plays the dashboard's toast renderer.
class ToastRenderer {
public:
    ToastRenderer() {
        // The context comes before the mailbox's registration, and the destructor undoes the two
        // in reverse.
        InitInterfaceContext(
            [](const char* pchName) { return VR_GetGenericInterface(pchName, nullptr); }, false);
        EXPECT_EQ(m_mailbox.Register("toast_renderer/main"), VRMailboxError_None);
        // The handler captures this, so the object has to stay where it was built for as long as
        // the mailbox is registered.
        m_mailbox.RegisterHandler("render_toast", [this](const Json::Value& message) {
            m_asked.push_back(message["notification_id"].asUInt());
        });
    }
    ~ToastRenderer() {
        m_mailbox.Unregister();
        ClearInterfaceContext();
    }

    [[nodiscard]] bool WaitUntilAskedFor(VRNotificationId_t unId) {
        // Each attempt pumps the mailbox before it looks. Ids are kept once heard, so a request
        // handled during an earlier wait still counts.
        return WaitFor([&] {
            m_mailbox.PumpMessages();
            return std::ranges::find(m_asked, unId) != m_asked.end();
        });
    }

private:
    CVRMailbox m_mailbox;
    std::vector<VRNotificationId_t> m_asked;
};

TEST_F(EmptyRoom, ANotificationReachesTheToastRendererWithItsImageAndItsOwnerSeesItComeAndGo) {
    ToastRenderer renderer;
    NotificationOwner owner;
    // Each pixel its own, so that a swapped row or column shows.
    const std::array<uint32_t, 6> pixels{0xff0000ff, 0xff00ff00, 0xffff0000,
                                         0xffffffff, 0x80808080, 0x01020304};
    // Three pixels wide, two high and four bytes each: 24 bytes, the size of the array that is
    // compared further down.
    const NotificationBitmap_t image{pixels.data(), 3, 2, 4};
    VRNotificationId_t unId = 0;
    ASSERT_EQ(VRNotifications()->CreateNotification(
                  owner.Handle(), 77, VRNotificationType_Persistent, "Hello", 0, &image, &unId),
              VRNotificationError_None);

    const auto shown = owner.WaitForEvent(unId, VREvent_Notification_Shown);
    ASSERT_TRUE(shown);
    // The 77 given at creation comes back with the events, which lets an owner tell its
    // notifications apart without keeping their ids.
    EXPECT_EQ(shown->data.notification.ulUserValue, 77u);
    ASSERT_TRUE(renderer.WaitUntilAskedFor(unId));

    // With the head level at the origin, the toast grows to below and right of the line of
    // sight, and faces a point just behind the eyes.
    VROverlayHandle_t ulToast = k_ulOverlayHandleInvalid;
    ASSERT_EQ(VROverlay()->FindOverlay("system.toast", &ulToast), VROverlayError_None);
    CSharedBlock<SystemLayerSharedState_t> block;
    ASSERT_TRUE(block.Init());
    // The owner may hear of it before the overlay is marked shown.
    ASSERT_TRUE(WaitFor([&] {
        const SystemLayerOverlay_t* pToast = block.Lock()->GetOverlay(ulToast);
        return pToast && pToast->ucStateBits & OverlayState_Shown;
    }));
    {
        // The named lock keeps the block locked while the overlay in it is read, and the braces
        // let it go before the calls that follow.
        const auto pState = block.Lock();
        const SystemLayerOverlay_t* pToast = pState->GetOverlay(ulToast);
        EXPECT_FLOAT_EQ(pToast->fWidthInMeters, 0.5f);
        // Centre plus facing gives the point that the toast looks at: (0.35 - 0.35, 1.1 + 0.3,
        // -0.6 + 0.9) = (0, 1.4, 0.3). The facing column is compared as it stands, not normalised:
        // its length is the root of 1.0225, about 1.011.
        const HmdVector3_t centre = Matrix34_GetTranslation(pToast->mTransformTarget);
        const HmdVector3_t facing = Matrix34_GetColumn(pToast->mTransformTarget, 2);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(centre.v[i], (std::array{0.35f, 1.1f, -0.6f})[i], 1e-4f) << i;
            EXPECT_NEAR(facing.v[i], (std::array{-0.35f, 0.3f, 0.9f})[i], 1e-4f) << i;
        }
    }

    // The client let its own handle of the image go when it had handed it over.
    ToastInfo_t toast{};
    ASSERT_EQ(OverlayInternal()->GetToastInfo(unId, &toast), VROverlayError_None);
    EXPECT_STREQ(toast.rchText, "Hello");
    ASSERT_TRUE(toast.bHasImage);
    EXPECT_EQ(toast.image.nWidth, 3);
    EXPECT_EQ(toast.image.nHeight, 2);
    EXPECT_EQ(toast.image.nBytesPerPixel, 4);
    EXPECT_EQ(std::memcmp(toast.image.pPixels, pixels.data(), sizeof(pixels)), 0);
    // Released only after the pixels have been compared, as they are reached through the toast's
    // own image.
    OverlayInternal()->ReleaseToastInfo(&toast);

    // Taken away while it shows, it shrinks away first. Being persistent, it would not go by
    // itself, however slow the machine.
    ASSERT_EQ(VRNotifications()->RemoveNotification(unId), VRNotificationError_None);
    const auto hidden = owner.WaitForEvent(unId, VREvent_Notification_Hidden);
    ASSERT_TRUE(hidden);
    EXPECT_EQ(hidden->data.notification.ulUserValue, 77u);
    ASSERT_TRUE(owner.WaitForEvent(unId, VREvent_Notification_Destroyed));
    // The whole list is compared, so a second Shown or Hidden before the end would fail the test
    // too.
    EXPECT_EQ(owner.seen, (std::vector{VREvent_Notification_Shown, VREvent_Notification_Hidden,
                                       VREvent_Notification_Destroyed}));
    ToastInfo_t gone{};
    EXPECT_EQ(OverlayInternal()->GetToastInfo(unId, &gone), VROverlayError_InvalidHandle);
}

TEST_F(EmptyRoom, AScenesGlobalsHoldNotificationsBackUntilTheyLetGo) {
    // Nothing is asked of the renderer here. It sets up the interface context for the mailbox
    // below, and being declared first it is destroyed last.
    ToastRenderer renderer;
    NotificationOwner owner;
    CVRReplyMailbox mailbox;
    ASSERT_EQ(mailbox.Register("test.globals"), VRMailboxError_None);
    // Both messages name the same node, by sgid and id, and differ only in the flag.
    const auto sendPause = [&](bool bPause) {
        mailbox.SendMessage(k_pchSystemLayerMailbox, std::string(R"({"type": "update_scene_graph",
            "owning_overlay_key": "test.owner", "scene_graph": {"type": "constructglobals",
            "properties": {"sgid": 1, "id": "globals", "pause-notifications": )") +
                                                         (bPause ? "true" : "false") + "}}}");
    };
    // Answered after a frame that walked the tree.
    const auto waitForWalk = [&] {
        Json::Value request, reply;
        request["type"] = "transform_request";
        request["id"] = "globals";
        // An error code of zero means that a reply came. The request is repeated until the reply
        // holds a transform, since the scene may not have been taken in yet when the first one
        // arrives.
        return WaitFor([&] {
            return !mailbox.SendAndWaitForReply(k_pchSystemLayerMailbox, request,
                                                "transform_response", reply) &&
                   !reply["transform"].isNull();
        });
    };

    sendPause(true);
    ASSERT_TRUE(waitForWalk());
    VRNotificationId_t unId = 0;
    ASSERT_EQ(VRNotifications()->CreateNotification(owner.Handle(), 1, VRNotificationType_Transient,
                                                    "Wait", 0, nullptr, &unId),
              VRNotificationError_None);
    // Two more answered walks give the system layer frames in which it could have shown the
    // notification if the pause did not hold.
    ASSERT_TRUE(waitForWalk());
    ASSERT_TRUE(waitForWalk());
    VREvent_t event{};
    // Empties the queue, so the Shown event awaited after the pause can only be one that arrived
    // later.
    while (VROverlay()->PollNextOverlayEvent(owner.Handle(), &event, sizeof(event)))
        EXPECT_NE(event.eType, VREvent_Notification_Shown) << "shown while paused";

    sendPause(false);
    EXPECT_TRUE(owner.WaitForEvent(unId, VREvent_Notification_Shown));
    mailbox.Unregister();
}

TEST_F(EmptyRoom, WaitingNotificationsAreShownHighestTypeFirstThenOldestFirst) {
    NotificationOwner owner;
    // Returns a value, so it uses EXPECT_ instead of ASSERT_; the id stays 0 if creation sets
    // none.
    const auto create = [&](EVRNotificationType eType, uint64_t ulUserValue) {
        VRNotificationId_t unId = 0;
        EXPECT_EQ(VRNotifications()->CreateNotification(owner.Handle(), ulUserValue, eType, "", 0,
                                                        nullptr, &unId),
                  VRNotificationError_None);
        return unId;
    };
    // A persistent toast stays until it is removed, so the others queue up behind it.
    const VRNotificationId_t unFirst = create(VRNotificationType_Persistent, 1);
    // The others are created only once this one shows, so that they have to compete for the next
    // turn rather than the first.
    ASSERT_TRUE(owner.WaitForEvent(unFirst, VREvent_Notification_Shown));
    const VRNotificationId_t unOlder = create(VRNotificationType_Transient, 2);
    const VRNotificationId_t unUnique = create(VRNotificationType_UniqueTransient, 3);
    const VRNotificationId_t unNewer = create(VRNotificationType_Transient, 4);

    // Created as 1, 2, 3, 4 by user value, they are due as 1, 3, 2, 4: the unique one overtakes
    // both transient ones, which keep their order of age. Each removal makes room for the next.
    for (const VRNotificationId_t unId : {unFirst, unUnique, unOlder, unNewer}) {
        SCOPED_TRACE(unId);
        owner.seen.clear();
        // The first one's Shown event was already taken from the queue above, so waiting for it
        // again would time out.
        if (unId != unFirst) {
            ASSERT_TRUE(owner.WaitForEvent(unId, VREvent_Notification_Shown));
        }
        ASSERT_EQ(VRNotifications()->RemoveNotification(unId), VRNotificationError_None);
        ASSERT_TRUE(owner.WaitForEvent(unId, VREvent_Notification_Destroyed));
    }
    EXPECT_EQ(owner.shown, (std::vector{unFirst, unUnique, unOlder, unNewer}));
}

TEST_F(EmptyRoom, APendingPersistentNotificationEndsAShowingTransientOne) {
    NotificationOwner owner;
    VRNotificationId_t unToast = 0;
    ASSERT_NO_FATAL_FAILURE(owner.ShowLongToast(unToast));

    VRNotificationId_t unPersistent = 0;
    ASSERT_EQ(VRNotifications()->CreateNotification(owner.Handle(), 9,
                                                    VRNotificationType_Persistent, "Stays", 0,
                                                    nullptr, &unPersistent),
              VRNotificationError_None);
    // The test doesn't remove the toast itself, and its own time is far longer than this wait, so
    // its end comes from the persistent one. Awaited first, because waiting for the other's Shown
    // event would discard it.
    ASSERT_TRUE(owner.WaitForEvent(unToast, VREvent_Notification_Destroyed));
    ASSERT_TRUE(owner.WaitForEvent(unPersistent, VREvent_Notification_Shown));
    EXPECT_EQ(owner.shown, (std::vector{unToast, unPersistent}));
    ASSERT_EQ(VRNotifications()->RemoveNotification(unPersistent), VRNotificationError_None);
    ASSERT_TRUE(owner.WaitForEvent(unPersistent, VREvent_Notification_Destroyed));
}

TEST_F(EmptyRoom, WhileTheDashboardsSceneAsksToastsWaitAndOneShowingGoesAtOnce) {
    InitInterfaceContext(
        [](const char* pchName) { return VR_GetGenericInterface(pchName, nullptr); }, false);
    NotificationOwner owner;
    CVRReplyMailbox mailbox;
    ASSERT_EQ(mailbox.Register("test.scene"), VRMailboxError_None);
    // The owner is named by its handle, written as a decimal string, where the globals test names
    // it by key.
    const auto SendScene = [&](bool bPause) {
        Json::Value message;
        message["type"] = "update_scene_graph";
        message["owning_overlay"] = std::to_string(owner.Handle());
        Json::Value& globals = message["scene_graph"];
        globals["type"] = "constructglobals";
        globals["properties"]["pause-notifications"] = bPause;
        mailbox.SendJsonMessage(k_pchSystemLayerMailbox, message);
    };
    VRNotificationId_t unToast = 0;
    ASSERT_NO_FATAL_FAILURE(owner.ShowLongToast(unToast));

    SendScene(true);
    // The toast is neither removed by the test nor near the end of its time, so the pause is what
    // ends it.
    ASSERT_TRUE(owner.WaitForEvent(unToast, VREvent_Notification_Destroyed));
    VRNotificationId_t unWaiting = 0;
    ASSERT_EQ(VRNotifications()->CreateNotification(owner.Handle(), 8,
                                                    VRNotificationType_Persistent, "Later", 0,
                                                    nullptr, &unWaiting),
              VRNotificationError_None);
    // A few frames go by, one for each answer, and it still waits.
    Json::Value request, reply;
    request["type"] = "get_debug_commands";
    for (int nFrame = 0; nFrame < 3; ++nFrame)
        ASSERT_FALSE(mailbox.SendAndWaitForReply(k_pchSystemLayerMailbox, request,
                                                 "get_debug_commands_response", reply));
    CSharedBlock<SystemLayerSharedState_t> block;
    ASSERT_TRUE(block.Init());
    // Read from the shared state, which leaves the owner's event queue untouched for the wait
    // below.
    EXPECT_NE(block.Lock()->unCurrentToastId, unWaiting);

    SendScene(false);
    ASSERT_TRUE(owner.WaitForEvent(unWaiting, VREvent_Notification_Shown));
    EXPECT_EQ(owner.shown, (std::vector{unToast, unWaiting}));
    ASSERT_EQ(VRNotifications()->RemoveNotification(unWaiting), VRNotificationError_None);
    ASSERT_TRUE(owner.WaitForEvent(unWaiting, VREvent_Notification_Destroyed));
    mailbox.Unregister();
    ClearInterfaceContext();
}

class DoNotDisturb : public EmptyRoom {
protected:
    // googletest runs the constructor before SetUp, so the setting is made before either SetUp or
    // the test's body runs.
    DoNotDisturb() { SetSetting("notifications", "DoNotDisturb", true); }
};

TEST_F(DoNotDisturb, OnlyAUniqueTransientNotificationIsShown) {
    NotificationOwner owner;
    using Events = std::vector<EVREventType>;
    struct Case_t {
        EVRNotificationType eType;
        Events events;
    };
    // The shown one goes by itself when its time is up.
    const Case_t k_cases[] = {
        {VRNotificationType_Transient, {VREvent_Notification_Destroyed}},
        {VRNotificationType_Persistent, {VREvent_Notification_Destroyed}},
        {VRNotificationType_UniqueTransient,
         {VREvent_Notification_Shown, VREvent_Notification_Hidden, VREvent_Notification_Destroyed}},
    };
    for (const Case_t& test : k_cases) {
        SCOPED_TRACE(test.eType);
        // Without this the second case would see Destroyed twice, once from the case before.
        owner.seen.clear();
        VRNotificationId_t unId = 0;
        ASSERT_EQ(VRNotifications()->CreateNotification(owner.Handle(), 5, test.eType, "Quiet", 0,
                                                        nullptr, &unId),
                  VRNotificationError_None);
        // No case removes its notification, so each has to end by itself. Waiting for the last
        // event gathers the earlier ones in seen, where a Shown event would give away a toast that
        // should have stayed hidden.
        ASSERT_TRUE(owner.WaitForEvent(unId, VREvent_Notification_Destroyed));
        EXPECT_EQ(owner.seen, test.events);
    }
}

} // namespace
