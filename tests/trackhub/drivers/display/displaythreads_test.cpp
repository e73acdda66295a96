/*
 * Checks the two threads that carry frames from the compositor's side to display drivers, together
 * with the texture handle table and the throttling settings they go with. A test acts as the
 * compositor: it writes a frame into a shared block, clears the answer events and sets the
 * new-frame event. The thread under test then calls a fake driver or mocked displays and answers
 * through the events. Vsyncs go to a strict mock, so one that a test does not expect fails it.
 */
#include "support/paths/pathsystem.h"
#include "trackhub/drivers/display/driverdirectsubmitframethread.h"
#include "trackhub/drivers/display/virtualdisplayserverthread.h"
#include "vrcommon/settings/settingsmanager.h"
#include "vrcore/timer.h"

#include <gmock/gmock.h>

#include <array>
#include <functional>
#include <numeric>

using namespace vr;
using namespace testing;

namespace {

// Only a failing test waits this long; a passing one goes on as soon as the event is set.
constexpr uint32_t k_unPatienceMs = 30000;

struct Vsync_t : IVsyncSink {
    MOCK_METHOD(void, SendVsyncEvent, (double), (override));
    MOCK_METHOD(void, UpdateVsyncTiming, (float, uint64_t), (override));
};

/// Its handles do not fit into 32 bits.
struct Presenter_t final : IVRDriverDirectModeComponent {
    // The low half, 0x10, is what survives in the value given to clients, 0x1'00000010.
    static constexpr uint64_t k_ulFirst = 0xABC'00000010;

    void CreateSwapTextureSet(uint32_t, const SwapTextureSetDesc_t* pDesc,
                              SwapTextureSet_t* pSet) override {
        pSet->unFlags = 3;
        // A set without width gets no textures, which stands for a driver that fails to create
        // one.
        if (pDesc->unWidth > 0)
            std::iota(std::begin(pSet->rulTextures), std::end(pSet->rulTextures), k_ulFirst);
    }
    void DestroySwapTextureSet(SharedTextureHandle_t ulTexture) override {
        destroyed.push_back(ulTexture);
    }
    void DestroyAllSwapTextureSets(uint32_t unPid) override { destroyed.push_back(unPid); }
    void SubmitLayer(const DriverDirectEye_t (&eyes)[2]) override { rightEyes.push_back(eyes[1]); }
    void Present(SharedTextureHandle_t ulSyncTexture) override {
        ulSync = ulSyncTexture;
        if (onPresent)
            onPresent(ulSyncTexture);
    }
    void GetNextSwapTextureSetIndex(const SharedTextureHandle_t (&rulTextures)[2],
                                    uint32_t (&runIndices)[2]) override {
        // Makes the answer depend on the texture: the first one of the set gives index 1, the
        // second gives 2.
        for (const int nEye : {0, 1})
            runIndices[nEye] = rulTextures[nEye] - k_ulFirst + 1;
    }
    void GetFrameTiming(DriverDirectFrameTiming_t* pTiming) override {
        // Returns the flags it was handed plus one, so a test can tell that the frame's flags got
        // to the driver and its timing got back.
        pTiming->unNumFramePresents = pTiming->unReprojectionFlags + 1;
    }

    std::vector<uint64_t> destroyed;
    std::vector<DriverDirectEye_t> rightEyes;
    uint64_t ulSync = 0;
    std::function<void(SharedTextureHandle_t)> onPresent; ///< On the submit thread.
};

/// Writes a frame as the compositor's side does: the frame, then the events, under the lock.
void WriteFrame(DriverDirectChannel_t& client, SharedTextureHandle_t ulSyncTexture) {
    const auto pState = client.block.Lock();
    pState->ulSyncTexture = ulSyncTexture;
    // Both answers are cleared before the frame is announced, so one that is found set later
    // cannot be left over from an earlier frame.
    client.pAcquired->Reset();
    client.pPresented->Reset();
    client.pNewFrame->Set();
}

class DriverDirect : public support::PathSystem {
protected:
    Presenter_t m_driver;
    CSwapTextureSets m_sets{m_driver};
    StrictMock<Vsync_t> m_vsync;
};

TEST_F(DriverDirect, ClientsNameSetsByShortValuesUntilTheyAreGone) {
    EXPECT_THAT(m_sets.Create(7, {}), Each(0));
    EXPECT_THAT(m_sets.Create(7, {1, 1}), ElementsAre(0x1'00000010, 0x1'00000011, 0x1'00000012));
    // Any texture of a set names the whole set: the middle value is given here, and the driver is
    // told to destroy the set by its own handle for that texture.
    m_sets.Destroy(0x1'00000011);
    // A value whose set is gone comes back unchanged.
    EXPECT_EQ(m_sets.TranslateSharedTextureHandle(0x1'00000010), 0x1'00000010u);
    // Process 8 created nothing, so the driver does not hear of it. Process 7 is passed on once,
    // even though its set is already destroyed, and the repeat is dropped.
    for (const uint32_t unPid : {8, 7, 7})
        m_sets.DestroyAllOf(unPid);
    EXPECT_THAT(m_driver.destroyed, ElementsAre(m_driver.k_ulFirst + 1, 7));
}

TEST_F(DriverDirect, AFrameReachesTheDriverInItsOwnTermsAndIsAnswered) {
    // The three values serve as the left eye's texture, the right eye's texture and the right
    // eye's depth, so the depth must reach the driver as its own first handle plus 2.
    const CSwapTextureSets::Values_t values = m_sets.Create(7, {1, 1});
    DriverDirectChannel_t client;
    ASSERT_TRUE(client.Init());
    *client.block.Lock() = {
        .layers = {{{.eyes = {{values[0]}, {values[1], values[2]}},
                     .rflEyeTimes = {0, GetSecondsSinceStart() + 1000}}}},
        .ulSyncTexture = 99,
        .unFrameFlags = 4,
    };
    client.pPresented->Reset();
    client.pNewFrame->Set();

    EXPECT_CALL(m_vsync, SendVsyncEvent(DoubleNear(0.0028, 1e-9))).Times(AtLeast(1));
    CDriverDirectSubmitFrameThread thread(m_driver, m_sets, m_vsync, false);
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(client.pPresented->Wait(k_unPatienceMs) && client.pAcquired->Wait(0));
    // The thread must have ended before the driver's lists are read, since nothing locks them.
    thread.Stop();

    ASSERT_EQ(m_driver.rightEyes.size(), 1u);
    EXPECT_EQ(m_driver.rightEyes[0].ulDepthTexture, m_driver.k_ulFirst + 2);
    // The eye time was an absolute 1000 seconds ahead; the driver gets it relative to now, less
    // the time that has passed since.
    EXPECT_NEAR(m_driver.rightEyes[0].flPoseSecondsFromNow, 980, 20);
    EXPECT_EQ(m_driver.ulSync, 99u);
    const DriverDirectState_t state = *client.block.Lock();
    // The frame is taken out of the block, so it cannot be submitted again. What the driver
    // answered is written in its place: next indices 1 and 2 for the submitted layer, and 4 + 1 =
    // 5 as the timing.
    EXPECT_TRUE(state.layers[0].IsEmpty() && state.ulSyncTexture == 0);
    EXPECT_THAT(state.layers[0].runNextIndices, ElementsAre(1, 2));
    EXPECT_THAT(state.layers[1].runNextIndices, Each(0));
    EXPECT_EQ(state.timing.unNumFramePresents, 5u);
}

TEST_F(DriverDirect, AFrameWrittenWhileTheDriverPresentsTheOneBeforeIsNotReportedDoneByIt) {
    // Each present waits until the test lets it return.
    std::array<CThreadEvent, 2> entered, mayReturn;
    m_driver.onPresent = [&](SharedTextureHandle_t ulSyncTexture) {
        // The sync texture doubles as the frame's number, 1 or 2, and picks its pair of events.
        entered.at(ulSyncTexture - 1).Set();
        mayReturn.at(ulSyncTexture - 1).Wait(k_unPatienceMs);
    };
    DriverDirectChannel_t client;
    ASSERT_TRUE(client.Init());
    EXPECT_CALL(m_vsync, UpdateVsyncTiming(0, 0)).Times(AnyNumber());
    CDriverDirectSubmitFrameThread thread(m_driver, m_sets, m_vsync, true);
    ASSERT_TRUE(thread.Start());

    WriteFrame(client, 1);
    ASSERT_TRUE(entered[0].Wait(k_unPatienceMs));
    // Runs while the driver is still inside the first present, so it would block if the thread
    // held the channel's lock during that call.
    WriteFrame(client, 2);
    mayReturn[0].Set();
    ASSERT_TRUE(entered[1].Wait(k_unPatienceMs));
    // The second frame cleared the events after the first was picked up. If finishing the first
    // one set them anyway, the compositor would take that for the answer to the second and reuse
    // textures still in use.
    EXPECT_FALSE(client.pAcquired->Wait(0)) << "the second frame was not taken yet";
    EXPECT_FALSE(client.pPresented->Wait(0)) << "the second frame was not presented yet";

    mayReturn[1].Set();
    EXPECT_TRUE(client.pPresented->Wait(k_unPatienceMs));
    EXPECT_TRUE(client.pAcquired->Wait(0));
    thread.Stop();
}

TEST_F(DriverDirect, NoVsyncsAreMadeUpForADriverThatSendsItsOwn) {
    // Declared before the thread so that it outlives it; the thread may go on setting it until it
    // is stopped.
    CThreadEvent idled;
    // The thread still reports while it has no frames, but with zeros. A call to send a vsync
    // event would fail the strict mock.
    EXPECT_CALL(m_vsync, UpdateVsyncTiming(0, 0)).WillRepeatedly([&] { idled.Set(); });
    CDriverDirectSubmitFrameThread thread(m_driver, m_sets, m_vsync, true);
    EXPECT_TRUE(thread.Start() && idled.Wait(k_unPatienceMs));
}

TEST_F(DriverDirect, ThrottlingIsTheUsersWithinLimits) {
    CSettingsManager settings;
    ASSERT_EQ(settings.Init({}), VRSettingsError_None);
    // Throttling is capped at 7. Prediction is capped at three more than the resulting throttling,
    // so 12 and 20 become 7 and 10, and 20 alone becomes 3. Left unset it equals the throttling,
    // and -1 is raised to 0.
    const std::tuple<std::optional<int>, std::optional<int>, int, int> cases[] = {
        {{}, {}, 0, 0}, {12, 20, 7, 10}, {{}, 20, 0, 3}, {5, {}, 5, 5}, {5, -1, 5, 0}};
    for (const auto& [nThrottle, nPredict, nExpectedThrottle, nExpectedPredict] : cases) {
        // Settings outlive a case, so a value left unset in this one must not be found from the
        // one before.
        settings.RemoveSection("game");
        if (nThrottle)
            settings.SetInt32("game", "framesToThrottle", *nThrottle);
        if (nPredict)
            settings.SetInt32("game", "additionalFramesToPredict", *nPredict);
        EXPECT_THAT(ReadThrottling(settings, "game"),
                    FieldsAre(nExpectedThrottle, nExpectedPredict));
    }
}

struct Display_t : IVRVirtualDisplay {
    MOCK_METHOD(void, Present, (const VirtualDisplayPresent_t*, uint32_t), (override));
    MOCK_METHOD(void, WaitForPresent, (), (override));
    MOCK_METHOD(bool, GetTimeSinceLastVsync, (float*, uint64_t*), (override));
};

/// Devices 2 and 9 have a display. A test starts the thread once its expectations are set, since
/// the thread reads them and its waits on the shared channel order nothing for the sanitizer.
class VirtualDisplay : public support::PathSystem {
protected:
    void SetUp() override { ASSERT_TRUE(m_client.Init()); }

    void StartAndPresentFirstFrame() {
        ASSERT_TRUE(m_thread.Start());
        Present(1);
    }

    // Also called from inside a display's present, on the server thread, which works only because
    // that thread does not hold the lock there. The all-queued event is left as it is.
    void Present(uint64_t ulFrame) {
        const auto pState = m_client.block.Lock();
        pState->present = {.ulBackbuffer = 1, .ulFrameId = ulFrame};
        m_client.pPresented->Reset();
        m_client.pNewFrame->Set();
    }

    static auto IsFrame(uint64_t ulFrame) {
        return Pointee(Field(&VirtualDisplayPresent_t::ulFrameId, ulFrame));
    }

    NiceMock<Display_t> m_lower, m_upper;
    StrictMock<Vsync_t> m_vsync;
    VirtualDisplayChannel_t m_client;
    CVirtualDisplayServerThread m_thread{
        [this](TrackedDeviceIndex_t unDevice) {
            return unDevice == 2 ? &m_lower : unDevice == 9 ? &m_upper : nullptr;
        },
        m_vsync};
};

TEST_F(VirtualDisplay, AllQueueBeforeAnyIsWaitedForAndTheFirstWithATimingGivesIt) {
    // The order matters across both displays: each one gets the frame before the first wait, so a
    // slow display does not delay the other's queueing.
    const InSequence sequence;
    EXPECT_CALL(m_lower, Present(IsFrame(1), 32));
    EXPECT_CALL(m_upper, Present(IsFrame(1), 32));
    EXPECT_CALL(m_lower, WaitForPresent).WillOnce([&] {
        // By the first wait the compositor has already been told that the frame is queued
        // everywhere.
        EXPECT_TRUE(m_client.pAllQueued->Wait(0));
    });
    // The lower display's mock returns false by default, so the thread goes on to the upper one
    // and passes its 0.5 and 8 on.
    EXPECT_CALL(m_upper, GetTimeSinceLastVsync)
        .WillOnce(DoAll(SetArgPointee<0>(0.5f), SetArgPointee<1>(8), Return(true)));
    EXPECT_CALL(m_vsync, UpdateVsyncTiming(0.5f, 8));
    StartAndPresentFirstFrame();
    EXPECT_TRUE(m_client.pPresented->Wait(k_unPatienceMs));
}

TEST_F(VirtualDisplay, AnOvertakenFrameIsNotAnswered) {
    // Writes the second frame while the first is being queued, which makes the first one out of
    // date before it can be answered.
    EXPECT_CALL(m_lower, Present(IsFrame(1), _)).WillOnce([&] { Present(2); });
    EXPECT_CALL(m_lower, Present(IsFrame(2), _)).WillOnce([&] {
        // Still unset here: had the first frame been answered, the compositor would have read it
        // as the answer to the second.
        EXPECT_FALSE(m_client.pAllQueued->Wait(0));
    });
    // No display gives a timing, so a plain vsync is sent for each of the two frames, the
    // overtaken one included.
    EXPECT_CALL(m_vsync, SendVsyncEvent(0)).Times(2);
    StartAndPresentFirstFrame();
    EXPECT_TRUE(m_client.pPresented->Wait(k_unPatienceMs));
}

TEST_F(VirtualDisplay, ADisplayThatThrowsEndsTheThreadAndReleasesTheCompositor) {
    EXPECT_CALL(m_upper, WaitForPresent).WillOnce(Throw(1));
    EXPECT_CALL(m_vsync, SendVsyncEvent(0));
    StartAndPresentFirstFrame();
    // The join succeeds because the exception ends the thread's work instead of the process. The
    // event is set by then, as otherwise the compositor would wait for a frame that nobody will
    // finish.
    EXPECT_TRUE(m_thread.Join(k_unPatienceMs) && m_client.pPresented->Wait(0));
}

} // namespace
