/*
 * Checks how events reach one connected process, which polls both as the application and on behalf
 * of an overlay, and what the two see when the server dies or the connection is cut. Events go in
 * through the server or the client's own interface; the application's come out through
 * DrainEvents, the overlay's through a cursor that the caller holds. Several tests first empty a
 * queue and drop the result, so that earlier events do not enter the counts.
 */
#include "support/flagbytes.h"
#include "support/waitfor.h"
#include "system/client/connectedapplication.h"
#include "vrcommon/sharedstate/applicationsstate.h"
#include "vrcommon/sharedstate/systemlayerstate.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <iterator>
#include <set>
#include <sys/socket.h>

using namespace vr;
using namespace testing;

namespace {

using Events = ConnectedApplication;

constexpr EVREventType k_eMarker = VREvent_ShowDevTools;

VREventRecord_t ButtonPress(EVRButtonId eButton, VROverlayHandle_t ulOverlay = 0) {
    return {.eType = VREvent_ButtonPress, .data = {.button = {eButton}}, .ulOverlay = ulOverlay};
}

TEST_F(Events, EachPollerGetsWhatIsMeantForIt) {
    constexpr VROverlayHandle_t k_ulMine = MakeOverlayHandle(5, 1);
    const uint32_t unSelf = os::GetCurrentProcessId();
    const struct {
        const char* pchName;
        VREventRecord_t record;
        bool bApplicationGetsIt, bOverlayGetsIt;
    } cases[] = {
        {"for all", {.eType = k_eMarker}, true, true},
        {"for this process", {.eType = k_eMarker, .unTargetProcessId = unSelf}, true, true},
        {"for another", {.eType = k_eMarker, .unTargetProcessId = unSelf + 1}, false, false},
        {"for the overlay", {.eType = k_eMarker, .ulOverlay = k_ulMine}, false, true},
        {"for another overlay", {.eType = k_eMarker, .ulOverlay = k_ulMine + 1}, false, false},
        {"a button", ButtonPress(k_EButton_Grip), true, false},
        {"a button on the overlay", ButtonPress(k_EButton_Grip, k_ulMine), false, true},
        {"the system button", ButtonPress(k_EButton_System), false, false},
    };

    uint32_t unCursor = UINT32_MAX;
    const auto CountForOverlay = [&](EVREventType eType) {
        int nCount = 0;
        for (VREvent_t event; Internal().PollNextOverlayEventWithPose(
                 &event, sizeof(event), k_ulMine, &unCursor, nullptr);)
            nCount += event.eType == eType;
        return nCount;
    };
    CountForOverlay(k_eMarker);
    for (const auto& [pchName, record, bApplicationGetsIt, bOverlayGetsIt] : cases) {
        Server().PostEvent(record);
        // The bool is compared as a number: true asks for exactly one event, so a second delivery
        // fails as well as a missing one.
        EXPECT_EQ(DrainEvents(record.eType).size(), bApplicationGetsIt) << pchName;
        EXPECT_EQ(CountForOverlay(record.eType), bOverlayGetsIt) << pchName;
    }
}

TEST_F(Events, TheCallersSizeIsKeptTo) {
    // A size of 40 cuts the event at 40 bytes; 100 is more than an event has, so only 64 are
    // written and the rest of the array stays as it was.
    for (const auto& [unSize, unWritten] : {std::pair(40u, 40u), std::pair(100u, 64u)}) {
        Internal().PostGlobalEvent({.eType = k_eMarker, .data = {{1, 2, 3, 4, 5, 6}}});
        VREvent_t events[2];
        // The pattern shows which bytes were written, and it keeps the first eType from matching
        // the marker before anything has been polled.
        std::memset(events, 0xEE, sizeof(events));
        // A size of 15 is refused, and the marker must survive that, because the loop below fails
        // on an empty queue.
        EXPECT_FALSE(System().PollNextEvent(events, 15));
        while (events[0].eType != k_eMarker)
            ASSERT_TRUE(System().PollNextEvent(events, unSize));

        const auto bytes = std::as_bytes(std::span(events));
        EXPECT_EQ(bytes[unWritten - 1], std::byte{0});
        EXPECT_THAT(bytes.subspan(unWritten), Each(std::byte{0xEE}));
    }
}

/// A poll that finds nothing costs no system call; events posted between such polls still come
/// to the application and to an overlay, each once and in the order they were posted.
TEST_F(Events, EventsBetweenPollsThatFindNothingComeOnceAndInOrder) {
    constexpr VROverlayHandle_t k_ulMine = MakeOverlayHandle(5, 1);
    uint32_t unCursor = UINT32_MAX;
    const auto PollOverlay = [&](std::vector<uint64_t>& numbers) {
        for (VREvent_t event; Internal().PollNextOverlayEventWithPose(
                 &event, sizeof(event), k_ulMine, &unCursor, nullptr);) {
            if (event.eType == k_eMarker)
                numbers.push_back(event.data.rulWords[0]);
        }
    };
    std::vector<uint64_t> forApplication, forOverlay, posted;
    DrainEvents(k_eMarker);
    PollOverlay(forOverlay);
    // A zero is a round in which both pollers find nothing. The lists grow over all rounds and are
    // compared whole each time, so a lost, repeated or swapped number shows in the round where it
    // happens.
    for (const int nBurst : {1, 0, 0, 5, 0, 1, 1, 0, 40, 0, 0, 3}) {
        for (int nEvent = 0; nEvent < nBurst; ++nEvent) {
            // size() is read before the push, so the numbers run 1, 2, 3 and on to 51 after the
            // last burst.
            posted.push_back(posted.size() + 1);
            Internal().PostGlobalEvent({.eType = k_eMarker, .data = {{posted.back()}}});
        }
        for (const VREvent_t& event : DrainEvents(k_eMarker))
            forApplication.push_back(event.data.rulWords[0]);
        PollOverlay(forOverlay);
        EXPECT_EQ(forApplication, posted);
        EXPECT_EQ(forOverlay, posted);
    }
}

TEST_F(Events, TheSceneHearsOfTheFirstAndTheLastFlagThatTakesItsInput) {
    CSharedBlock<ApplicationsState_t> applications;
    ASSERT_TRUE(applications.Init());
    Become(VRApplication_Scene);
    applications.Lock()->unSceneProcessId = os::GetCurrentProcessId();
    // Both flags take the input. The scene is told when the first is set and when the last is
    // cleared: setting LaserMouse twice changes nothing, and clearing it while DisplaySuppressed
    // is still set is a change without a focus event.
    const struct {
        ESystemBehaviorFlag eFlag;
        bool bAdd, bChanges;
        size_t unFocusEvents;
    } changes[] = {
        {SystemBehaviorFlag_LaserMouse, true, true, 1},
        {SystemBehaviorFlag_LaserMouse, true, false, 0},
        {SystemBehaviorFlag_DisplaySuppressed, true, true, 0},
        {SystemBehaviorFlag_LaserMouse, false, true, 0},
        {SystemBehaviorFlag_DisplaySuppressed, false, true, 1},
    };
    DrainEvents(k_eMarker);
    for (const auto& [eFlag, bAdd, bChanges, unFocusEvents] : changes) {
        EXPECT_EQ(Internal().AddOrRemoveSystemBehaviorFlag(eFlag, bAdd), bChanges);
        EXPECT_THAT(DrainEvents(VREvent_InputFocusChanged), SizeIs(unFocusEvents));
    }
}

/// An application may hand the runtime any bytes as an event; what the others poll of it holds
/// bools that are yes or no.
TEST_F(Events, AStrayByteInAPostedFlagIsPolledAsYes) {
    VREvent_t posted{.eType = VREvent_RoomSetupStep, .data = {.roomSetupStep = {.nStep = 3}}};
    // Assigning 2 to a bool would store 1, so the byte is written directly.
    support::Scribble(posted.data.roomSetupStep.bFlag, 2);
    Internal().PostGlobalEvent(posted);

    const auto steps = DrainEvents(VREvent_RoomSetupStep);
    ASSERT_THAT(steps, SizeIs(1));
    EXPECT_EQ(steps[0].data.roomSetupStep.nStep, 3);
    // Read as a byte, because a bool that still held 2 could pass for true.
    EXPECT_EQ(int(support::ByteOf(steps[0].data.roomSetupStep.bFlag)), 1);
}

TEST_F(Events, AKilledServerGivesEachPollerOneQuitEvent) {
    System().AcknowledgeQuit_Exiting(); // So that a slow machine does not end this process.
    KillServer();
    // Polls that find nothing look at the pipe only now and then.
    std::vector<VREvent_t> quits;
    ASSERT_TRUE(support::WaitFor([&] {
        std::ranges::copy(DrainEvents(VREvent_Quit), std::back_inserter(quits));
        return !quits.empty();
    }));
    ASSERT_THAT(quits, SizeIs(1));
    EXPECT_TRUE(quits[0].data.process.bForced && quits[0].data.process.bConnectionLost);
    EXPECT_THAT(DrainEvents(VREvent_Quit), IsEmpty());

    uint32_t unCursor = UINT32_MAX;
    VREvent_t event;
    // The overlay's cursor is separate from the application's queue, so the quit that was drained
    // above must still come here once; the second poll returns false.
    for (const bool bFirstPoll : {true, false}) {
        EXPECT_EQ(Internal().PollNextOverlayEventWithPose(
                      &event, sizeof(event), MakeOverlayHandle(1, 0), &unCursor, nullptr),
                  bFirstPoll);
    }

    EVRSettingsError eError;
    VRSettings()->SetBool("test", "key", true, &eError);
    EXPECT_EQ(eError, VRSettingsError_IPCFailed);
}

CHILD_PROCESS(IgnoreQuit) {
    if (VR_Init(VRApplication_Background))
        return 1;
    support::TellParent("connected");
    for (VREvent_t event;; os::SleepFor(std::chrono::milliseconds(10)))
        VRSystem()->PollNextEvent(&event, sizeof(event));
}

TEST_F(Events, AnApplicationThatIgnoresTheQuitIsEnded) {
    auto application = support::StartChild("IgnoreQuit");
    ASSERT_TRUE(application.WaitForLine("connected"));
    KillServer();
    // A death by signal is reported as 128 plus its number, which makes 134 for SIGABRT on Linux.
    EXPECT_EQ(application.Wait(), 128 + SIGABRT);
}

/// This process's descriptors whose other end is that process.
std::set<int> FindSocketsTo(uint32_t unProcessId) {
    std::set<int> sockets;
    // getsockopt fails for numbers that are closed or are no sockets, and these are passed over.
    for (int nDescriptor = 0; nDescriptor < 1024; ++nDescriptor) {
        ucred peer{};
        socklen_t unSize = sizeof(peer);
        if (getsockopt(nDescriptor, SOL_SOCKET, SO_PEERCRED, &peer, &unSize) == 0 &&
            peer.pid == pid_t(unProcessId)) {
            sockets.insert(nDescriptor);
        }
    }
    return sockets;
}

TEST_F(Events, ACutPipeIsConnectedAgain) {
    // With the client disconnected, the sockets that remain to the server are not the client's.
    // They are noted so that the cut below spares them.
    VR_ShutdownInternal();
    const std::set<int> fixtureSockets = FindSocketsTo(ServerProcess().Id());
    Become(VRApplication_Background);
    // Drops the request that Become has just caused, so that the count below can only come from a
    // new connection.
    TakeRequestCount(VRMsg_Connect);
    // shutdown cuts both directions but leaves the descriptor open. Closing it here would free a
    // number that the client still holds.
    for (const int nSocket : FindSocketsTo(ServerProcess().Id())) {
        if (!fixtureSockets.contains(nSocket))
            shutdown(nSocket, SHUT_RDWR);
    }

    size_t unQuits = 0;
    EXPECT_TRUE(support::WaitFor([&] {
        unQuits += DrainEvents(VREvent_Quit).size();
        return TakeRequestCount(VRMsg_Connect) >= 1;
    }));
    EXPECT_EQ(unQuits, 0u);
    VRSettings()->SetInt32("test", "key", 7);
    EXPECT_EQ(VRSettings()->GetInt32("test", "key"), 7);
    EXPECT_THAT(DrainEvents(VREvent_Quit), IsEmpty());
}

} // namespace
