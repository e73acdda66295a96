/*
 * Tests the game-controller driver from a pad's button to the server's view of it. The first three
 * tests check slot revival, serial numbering and axis mapping as plain functions. The others
 * attach virtual pads to this process's SDL, poll the tracker on the test's own thread and read
 * the outcome from CGamepadHost. They share one course: attach, wait until the device is added and
 * activate it, change the pad, then poll until the effect shows. Where nothing more should come,
 * they poll a few extra times before checking.
 */
#include "drivers/kontra/gamepadhost.h"
#include "drivers/kontra/gamepadinputs.h"
#include "drivers/kontra/gamepadslots.h"
#include "drivers/kontra/gamepadtracker.h"
#include "os/usb.h"
#include "sdlpads/virtualpad.h"
#include "support/waitfor.h"
#include "vrcommon/driverlog/driverlogrelay.h"

#include <gmock/gmock.h>

using namespace vr;
using support::WaitFor;
using testing::ElementsAre;

namespace {

TEST(GamepadSlots, OnlyAnUnpluggedPadOfTheSameModelIsRevived) {
    // Each slot is a model's GUID, its serial, the SDL index it was last seen at and whether it is
    // attached. The expected results are positions in this list.
    const std::vector<GamepadSlot_t> slots = {
        {"model1", "model1", 0, true},
        {"model1", "model1_2", 1, false},
        {"model2", "model2", 2, false},
        {"model1", "model1_3", 3, false},
    };
    // For model1 at index 3, both slots 1 and 3 are free, and 3 wins by its index. At index 0 the
    // slot with that index is attached, so the first free one of the model, 1, is taken.
    struct Case_t {
        const char* pchGuid;
        int nDeviceIndex;
        std::optional<size_t> expected;
    } const k_cases[] = {
        {"model1", 3, 3},            // the one last seen at that index first
        {"model1", 0, 1},            // never the attached one that was there
        {"model2", 0, 2},            // the index does not matter when only one fits
        {"model3", 2, std::nullopt}, // an unplugged pad of another model is no match
    };
    for (const Case_t& test : k_cases) {
        EXPECT_EQ(FindRevivedSlot(slots, test.pchGuid, test.nDeviceIndex), test.expected)
            << test.pchGuid << " at " << test.nDeviceIndex;
    }
}

TEST(GamepadSlots, PadsOfOneModelGetNumberedSerials) {
    const auto Serials = [](std::vector<std::string> serials) {
        std::vector<GamepadSlot_t> slots;
        for (std::string& sSerial : serials)
            slots.push_back({.sGuid = "g", .sSerial = std::move(sSerial)});
        return MakeGamepadSerial(slots, "g");
    };
    // The bare GUID counts as number one, and the lowest free number is used. Counting the pads
    // would not do: with "g" and "g_3" it would give "g_3", which is taken, where the right answer
    // is "g_2".
    EXPECT_EQ(Serials({}), "g");
    EXPECT_EQ(Serials({"g"}), "g_2");
    EXPECT_EQ(Serials({"g", "g_2"}), "g_3");
    EXPECT_EQ(Serials({"g_2"}), "g");
    EXPECT_EQ(Serials({"g", "g_3"}), "g_2");
}

TEST(GamepadAxes, UpIsPositiveAndTriggersRunFromZeroToOne) {
    // Both signs are divided by 32767 and not clamped, so the lowest raw value goes just past one,
    // to about 1.00003. SDL's vertical axes, 1 and 3, grow downward and are negated; 16384 on axis
    // 3 gives about -0.50002.
    struct Case_t {
        int nAxis;
        int16_t sValue;
        float flExpected;
    } constexpr k_cases[] = {
        {0, 32767, 1.0f},
        {0, -32768, -32768.0f / 32767.0f},
        {1, 32767, -1.0f},
        {1, -32768, 32768.0f / 32767.0f},
        {3, 16384, -16384.0f / 32767.0f},
        {4, 0, 0.0f},
        {5, 32767, 1.0f},
    };
    for (const Case_t& test : k_cases) {
        EXPECT_EQ(MapGamepadAxisValue(test.nAxis, test.sValue), test.flExpected)
            << test.nAxis << " at " << test.sValue;
    }
}

/// The controller thread's work, done on the test's thread, with virtual pads in this process's
/// SDL.
class GamepadTracker : public testing::Test {
protected:
    // Must differ from os::k_usOwnUsbVendorId, whose pads the tracker skips.
    static constexpr uint16_t k_usVendor = 0x045e;

    // The pads' own hold on SDL's joysticks, as the virtual pads' driver has in the server.
    GamepadTracker() {
        // SDL counts the users of a subsystem, so with this hold the joysticks stay open when the
        // tracker gives up its own. The log is set up before the tracker starts, so that its first
        // lines reach m_host.
        SDL_InitSubSystem(SDL_INIT_JOYSTICK);
        InitDriverLog(&m_host);
        m_tracker.Start();
    }
    ~GamepadTracker() override {
        // The pads are members and would otherwise be destroyed after this body, when SDL's
        // joysticks are already closed. The log outlasts Stop() for the same reason it came before
        // Start().
        m_pads.clear();
        m_tracker.Stop();
        CleanupDriverLog();
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }

    // The reference stays good while more pads are attached, as the vector holds pointers, but
    // ends with Detach(). A pad that cannot be attached throws, which ends the test as failed.
    CVirtualPad& Attach(uint16_t usProduct, uint16_t usVendor = k_usVendor, bool bRumble = true) {
        std::string sError;
        auto pPad = CVirtualPad::Attach(int(m_pads.size()) + 1,
                                        {"Test Pad", usVendor, usProduct, bRumble}, m_host, sError);
        if (!pPad)
            throw std::runtime_error(sError);
        return *m_pads.emplace_back(std::move(pPad));
    }
    void Detach(const CVirtualPad& pad) {
        std::erase_if(m_pads, [&](const auto& pPad) { return pPad.get() == &pad; });
    }

    // Polls before each look at the condition, so that the condition sees what that pass brought
    // in.
    [[nodiscard]] bool PollUntil(const std::function<bool()>& condition) {
        return WaitFor([&] {
            m_tracker.Poll();
            return condition();
        });
    }
    /// Waits for that many devices, and activates the new ones at index 1, 2 ...
    void WaitForDevices(size_t unCount) {
        ASSERT_TRUE(PollUntil([&] { return m_host.added.size() == unCount; }));
        for (; m_unActivated < unCount; ++m_unActivated)
            m_host.added[m_unActivated].pDevice->Activate(TrackedDeviceIndex_t(m_unActivated + 1));
    }
    // Gives one entry for each pose sent, so the length shows how often the device reported.
    // Asking about a device without poses adds an empty entry to the host's map.
    std::vector<bool> Connections(TrackedDeviceIndex_t unDevice) {
        std::vector<bool> connections;
        for (const DriverPose_t& pose : m_host.poses[unDevice])
            connections.push_back(pose.bConnected);
        return connections;
    }
    /// Lets the tracker look at SDL's queue long enough to see any change that is coming.
    void Settle() {
        for (int nPass = 0; nPass < 5; ++nPass)
            m_tracker.Poll();
    }

    CGamepadHost m_host;
    // Declared after m_host because it is built from the host's services; it is also destroyed
    // before it.
    CGamepadTracker m_tracker{m_host.services};
    std::vector<std::unique_ptr<CVirtualPad>> m_pads;
    // How many of m_host.added have been activated. The device at position 0 gets index 1, and so
    // container 101.
    size_t m_unActivated = 0;
};

TEST_F(GamepadTracker, APadIsAnUntrackedControllerWithEveryInput) {
    CVirtualPad& pad = Attach(1);
    WaitForDevices(1);
    EXPECT_EQ(m_host.added[0].sSerial, pad.GetGuidText());
    EXPECT_EQ(m_host.added[0].eClass, TrackedDeviceClass_Controller);

    std::vector<std::string> expected;
    for (const GamepadInput_t& input : k_gamepadInputs)
        expected.push_back(input.pchPath);
    // The list is compared whole, so the inputs must be created in the table's order, with the
    // haptic output last.
    expected.push_back("/output/haptic");
    const PropertyContainerHandle_t ulContainer = m_host.Container(1);
    EXPECT_EQ(m_host.ComponentNames(ulContainer), expected);

    EXPECT_EQ(m_host.StringProperty(ulContainer, Prop_ModelNumber_String), "Test Pad");
    EXPECT_EQ(m_host.StringProperty(ulContainer, Prop_InputProfilePath_String),
              "{kontra}/input/gamepad_profile.json");
    EXPECT_EQ(m_host.StringProperty(ulContainer, Prop_NamedIconPathDeviceAlertLow_String),
              "{kontra}/icons/gamepad_status_ready_low.png");
    EXPECT_TRUE(m_host.Property<bool>(ulContainer, Prop_NeverTracked_Bool));
    EXPECT_EQ(m_host.Property<int32_t>(ulContainer, Prop_ControllerRoleHint_Int32),
              TrackedControllerRole_OptOut);

    ASSERT_TRUE(PollUntil([&] { return !m_host.poses[1].empty(); }));
    // The further passes would bring a second pose if the tracker sent one at each poll; an
    // unchanged pad must report just once.
    Settle();
    ASSERT_EQ(m_host.poses[1].size(), 1u);
    const DriverPose_t& pose = m_host.poses[1][0];
    // The pad is connected but has no valid pose, as nothing tracks it. The rotation must still be
    // a unit quaternion, hence w = 1.
    EXPECT_EQ(std::tuple(pose.bConnected, pose.bPoseValid, pose.eResult, pose.qRotation.w),
              std::tuple(true, false, TrackingResult_Running_OK, 1.0));

    char szAnswer[4] = "abc";
    // With a buffer size of 0 not even a terminating zero may be written, so the text must come
    // back unchanged.
    m_host.added[0].pDevice->DebugRequest("anything", szAnswer, 0);
    EXPECT_STREQ(szAnswer, "abc");
}

TEST_F(GamepadTracker, APadThatCannotRumbleHasNoHapticOutput) {
    Attach(1, k_usVendor, false);
    WaitForDevices(1);
    const std::vector<std::string> names = m_host.ComponentNames(m_host.Container(1));
    EXPECT_EQ(names.size(), k_gamepadInputs.size());
    EXPECT_THAT(names, testing::Not(testing::Contains("/output/haptic")));
}

TEST_F(GamepadTracker, ButtonsAndAxesAreMappedValues) {
    CVirtualPad& pad = Attach(1);
    WaitForDevices(1);
    const PropertyContainerHandle_t ulContainer = m_host.Container(1);
    pad.SetButton(0, true);
    // The press is seen through before the release is made, so both are known to arrive as updates
    // of their own.
    ASSERT_TRUE(PollUntil([&] { return !m_host.Values(ulContainer, "/input/a/click").empty(); }));
    pad.SetButton(0, false);
    pad.SetAxis(1, -32768);
    ASSERT_TRUE(PollUntil([&] {
        return m_host.Values(ulContainer, "/input/a/click").size() == 2 &&
               !m_host.Values(ulContainer, "/input/joystick_left/y").empty();
    }));
    // An exact match: a repeated value would fail here just as a missing one would.
    EXPECT_THAT(m_host.Values(ulContainer, "/input/a/click"), ElementsAre(1.0f, 0.0f));
    EXPECT_THAT(m_host.Values(ulContainer, "/input/joystick_left/y"),
                ElementsAre(32768.0f / 32767.0f));
}

TEST_F(GamepadTracker, AnUnpluggedPadReportsOnceAndComesBackAsTheSameDevice) {
    CVirtualPad& pad = Attach(1);
    WaitForDevices(1);
    ASSERT_TRUE(PollUntil([&] { return Connections(1) == std::vector{true}; }));

    Detach(pad);
    // The first pose came with activation; the second is the one that reports the loss.
    ASSERT_TRUE(PollUntil([&] { return Connections(1).size() == 2; }));
    EXPECT_FALSE(m_host.added[0].pDevice->GetPose().bConnected);

    // The same vendor and product give the same GUID, so the unplugged slot is revived: a third
    // pose is sent, but no second device is added.
    CVirtualPad& again = Attach(1);
    ASSERT_TRUE(PollUntil([&] { return Connections(1).size() == 3; }));
    Settle();
    EXPECT_EQ(Connections(1), (std::vector{true, false, true}));
    EXPECT_EQ(m_host.added.size(), 1u);

    again.SetButton(1, true);
    // The press on the new pad must arrive in the container of the old device.
    ASSERT_TRUE(
        PollUntil([&] { return !m_host.Values(m_host.Container(1), "/input/b/click").empty(); }));
}

TEST_F(GamepadTracker, APadThatArrivesAsAnotherLeavesGetsItsOwnDevice) {
    CVirtualPad& padA = Attach(1);
    CVirtualPad& padB = Attach(2);
    WaitForDevices(2);
    ASSERT_TRUE(PollUntil([&] { return Connections(2) == std::vector{true}; }));

    // B moves to A's SDL index, and C arrives at B's old one.
    Detach(padA);
    ASSERT_TRUE(PollUntil([&] { return Connections(1).size() == 2; }));
    // The third product number makes this another model, so A's unplugged slot must not be revived
    // for it.
    CVirtualPad& padC = Attach(3);
    WaitForDevices(3);
    EXPECT_EQ(m_host.added[2].sSerial, padC.GetGuidText());

    // Each pad presses a different button, so an event sent to the wrong device shows: C's Y must
    // not turn up in B's container.
    padB.SetButton(2, true);
    padC.SetButton(3, true);
    ASSERT_TRUE(PollUntil([&] {
        return !m_host.Values(m_host.Container(2), "/input/x/click").empty() &&
               !m_host.Values(m_host.Container(3), "/input/y/click").empty();
    }));
    EXPECT_TRUE(m_host.Values(m_host.Container(2), "/input/y/click").empty());
    // Still a single pose: B's move to another index must not look like a loss and a return.
    EXPECT_EQ(Connections(2), std::vector{true});
    EXPECT_TRUE(m_host.added[1].pDevice->GetPose().bConnected);
}

TEST_F(GamepadTracker, PadsOutliveTheDriversOwnEndOfSdl) {
    CVirtualPad& pad = Attach(1);
    WaitForDevices(1);
    ASSERT_TRUE(PollUntil([&] { return Connections(1) == std::vector{true}; }));

    // The pads stay attached, as the fixture has its own hold on the joysticks. After the restart
    // the pad is matched to its old device, which reports connected a second time with no loss in
    // between.
    m_tracker.Stop();
    m_tracker.Start();
    ASSERT_TRUE(PollUntil([&] { return Connections(1).size() == 2; }));
    EXPECT_EQ(Connections(1), (std::vector{true, true}));
    EXPECT_EQ(m_host.added.size(), 1u);
    pad.SetButton(6, true);
    EXPECT_TRUE(PollUntil(
        [&] { return !m_host.Values(m_host.Container(1), "/input/start/click").empty(); }));
}

TEST_F(GamepadTracker, OtherEventsStayInTheQueueForTheirReaders) {
    CVirtualPad& pad = Attach(1);
    WaitForDevices(1);
    SDL_Event windowEvent = {};
    windowEvent.type = SDL_WINDOWEVENT;
    windowEvent.window.event = SDL_WINDOWEVENT_EXPOSED;
    // Queued ahead of the pad's events, so the tracker has to pick its own out from behind it.
    ASSERT_EQ(SDL_PushEvent(&windowEvent), 1);
    pad.SetButton(0, true);
    ASSERT_TRUE(
        PollUntil([&] { return !m_host.Values(m_host.Container(1), "/input/a/click").empty(); }));

    SDL_Event left = {};
    // SDL_GETEVENT takes the window event out, so the peek below finds the queue empty only if
    // nothing else was left in it.
    EXPECT_EQ(SDL_PeepEvents(&left, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), 1);
    EXPECT_EQ(std::tuple(left.type, left.window.event),
              std::tuple(uint32_t(SDL_WINDOWEVENT), uint8_t(SDL_WINDOWEVENT_EXPOSED)));
    // The raw joystick events went with the controller's.
    EXPECT_EQ(SDL_PeepEvents(&left, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), 0);
}

TEST_F(GamepadTracker, PadsOfOneModelAreNumbered) {
    // All three pads have the same vendor and product and so the same GUID; only the suffix tells
    // their serials apart.
    const std::string sGuid = Attach(1).GetGuidText();
    Attach(1);
    Attach(1);
    WaitForDevices(3);
    EXPECT_EQ(m_host.added[0].sSerial, sGuid);
    EXPECT_EQ(m_host.added[1].sSerial, sGuid + "_2");
    EXPECT_EQ(m_host.added[2].sSerial, sGuid + "_3");
}

TEST_F(GamepadTracker, OurOwnVendorsPadsAreSkipped) {
    Attach(1, os::k_usOwnUsbVendorId);
    // One that comes after it shows that the first was seen.
    const std::string sGuid = Attach(2).GetGuidText();
    // Exactly one device may be added, and its serial must be that of the second pad.
    WaitForDevices(1);
    EXPECT_EQ(m_host.added[0].sSerial, sGuid);
    EXPECT_THAT(m_host.Lines(),
                testing::Contains("Skipping controller 0 because it has the Kestrum VID\n"));
}

TEST_F(GamepadTracker, AVibrationRumblesItsOwnPadAtItsStrengthForItsTime) {
    CVirtualPad& pad = Attach(1);
    CVirtualPad& other = Attach(2);
    WaitForDevices(2);
    const VRInputComponentHandle_t ulHaptic = m_host.Handle(m_host.Container(1), "/output/haptic");
    ASSERT_NE(ulHaptic, k_ulInvalidInputComponentHandle);

    // The component is not this pad's, so the request must be ignored. If it were played, its full
    // amplitude would show up as the first rumble, in place of the half strength checked below.
    m_tracker.PlayVibration({.ulContainer = m_host.Container(1),
                             .ulComponent = ulHaptic + 1000,
                             .flDurationSeconds = 1,
                             .flAmplitude = 1});
    m_tracker.PlayVibration({.ulContainer = m_host.Container(1),
                             .ulComponent = ulHaptic,
                             .flDurationSeconds = 0.25f,
                             .flFrequency = 160,
                             .flAmplitude = 0.5f});
    // One vibration makes two rumbles, the start and the stop with both motors at 0. Amplitude 0.5
    // of 65535 is 32767.5, cut to 32767, and 0.25 seconds are 250,000 microseconds.
    ASSERT_TRUE(PollUntil([&] { return pad.GetRumbles().size() == 2; }));
    const std::vector<CVirtualPad::Rumble_t> rumbles = pad.GetRumbles();
    EXPECT_EQ(std::tuple(rumbles[0].usLow, rumbles[0].usHigh), std::tuple(32767, 32767));
    EXPECT_EQ(std::tuple(rumbles[1].usLow, rumbles[1].usHigh), std::tuple(0, 0));
    // SDL counts whole milliseconds on a clock of its own, so the end may come one short.
    EXPECT_GE(rumbles[1].nMicroseconds - rumbles[0].nMicroseconds, 248'000);
    EXPECT_TRUE(other.GetRumbles().empty());
}

TEST_F(GamepadTracker, ARefusedPadIsNoDevice) {
    m_host.bAccept = false;
    Attach(1);
    // The host records the device even though it refuses it, so this shows that the refusal has
    // happened.
    ASSERT_TRUE(PollUntil([&] { return m_host.added.size() == 1; }));
    m_host.bAccept = true;
    // Accepting again must not bring the refused pad to life, and the vibration that follows has
    // no device to go to. The map of poses is checked whole, since indexing it would add an entry.
    Settle();
    m_tracker.PlayVibration({.ulComponent = 1, .flDurationSeconds = 1, .flAmplitude = 1});
    EXPECT_TRUE(m_host.poses.empty());
}

} // namespace
