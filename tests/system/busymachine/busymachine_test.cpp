#include "gpu/device.h"
#include "os/thread.h"
#include "support/headset/headsetpicture.h"
#include "support/rtpriolimit.h"
#include "support/sceneapp/frameloop.h"
#include "vrcore/strings.h"
#include "vrcore/timer.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cinttypes>
#include <csignal>
#include <fstream>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>

using namespace support;

namespace {

/// Three busy processes for each core: a load of 45 on 15 cores.
constexpr unsigned k_unBusyProcessesPerCore = 3;
/// The frames that the pacing has to settle on the load, and those that are measured then: the
/// records of the compositor's ring, which holds 128.
constexpr uint32_t k_unSettlingFrames = 300;
constexpr uint32_t k_unMeasuredFrames = 100;
/// Enough for the frames above at a sixth of the panel's rate.
constexpr os::Duration k_framesPatience = 120s;
/// A machine whose load changes keeps the pacing moving; some minutes see it still for long enough.
constexpr os::Duration k_settlingPatience = 150s;

/// Keeps a core busy until it is killed, from a session of its own, as a program that runs beside
/// the application rather than one that the application's own session started.
CHILD_PROCESS(Spin) {
    setsid();
    volatile uint64_t ulTurns = 0;
    for (;;)
        ulTurns = ulTurns + 1;
}

/// What the compositor's records say of the application's frames, oldest first.
struct ShownFrames_t {
    uint32_t unFrames = 0; ///< The application's.
    uint32_t unVsyncs = 0; ///< With a present, or without one.
    double flSecondsPerVsync = 0;

    double GetDisplayPeriodNs() const {
        return unFrames ? 1e9 * flSecondsPerVsync * unVsyncs / unFrames : 0;
    }
};

/// The predicted display periods that the process's xrWaitFrame gave between two moments, from
/// the trace.
std::vector<double> ReadPredictedPeriods(const std::string& sTracePath, uint32_t unProcessId,
                                         int64_t nFromTicks, int64_t nToTicks) {
    std::vector<double> periods;
    std::ifstream trace(sTracePath);
    for (std::string sLine; std::getline(trace, sLine);) {
        int64_t nTicks;
        uint32_t unId;
        long long nPeriod;
        if (std::sscanf(sLine.c_str(),
                        "%" SCNd64 " %u %*s %*s xrWaitFrame: predictedDisplayTime=%*d "
                        "predictedDisplayPeriod=%lld",
                        &nTicks, &unId, &nPeriod) == 3 &&
            unId == unProcessId && nTicks > nFromTicks && nTicks < nToTicks) {
            periods.push_back(static_cast<double>(nPeriod));
        }
    }
    return periods;
}

class BusyMachine : public FrameLoop {
protected:
    BusyMachine() { SetVariable("LUMETRA_TRACE_FILE", LogPath("trace")); }

    void SetUp() override {
        bool bRealtime = false;
        std::thread([&] {
            bRealtime = static_cast<bool>(os::SetThreadRealtime(os::GetCurrentThreadId()));
        }).join();
        if (!bRealtime)
            GTEST_SKIP() << "The kernel lets this process run no thread ahead of ordinary ones: it "
                            "has neither CAP_SYS_NICE nor an rtprio limit (limits.conf's rtprio) "
                            "of 1 or more. The compositor's threads would be ordinary ones, which "
                            "a busy machine holds up";
        const std::vector<gpu::AdapterDesc_t> adapters = gpu::EnumerateAdapters();
        if (adapters.empty() || adapters.front().bSoftware)
            GTEST_SKIP() << "hello_xr draws on the processor, on ordinary threads that three busy "
                            "processes a core hold up by a vsync now and then: its frames come at "
                            "every one to two vsyncs, where the prediction keeps one";
        FrameLoop::SetUp();
    }

    void LoadEveryCore() {
        const unsigned unCores = std::max(std::thread::hardware_concurrency(), 1u);
        for (unsigned unProcess = 0; unProcess < unCores * k_unBusyProcessesPerCore; ++unProcess)
            m_busy.push_back(StartChild("Spin"));
    }

    uint32_t GetNewestRecord() { return m_state.Lock()->frameTimings.local.unNewestIndex; }

    /// Fewer than the ring holds, which the index goes round.
    [[nodiscard]] bool WaitForRecordsAfter(uint32_t unRecord, uint32_t unCount) {
        constexpr uint32_t k_unRing = decltype(FrameTimingRings_t::local)::k_unCapacity;
        return WaitForState(
            [&](const CompositorSharedState_t& state) {
                return (state.frameTimings.local.unNewestIndex + k_unRing - unRecord) % k_unRing >=
                       unCount;
            },
            k_framesPatience);
    }

    /// The records after unRecord, as many as given; fewer than the ring holds.
    ShownFrames_t ReadShownFrames(uint32_t unRecord, uint32_t unCount) {
        const auto pState = m_state.Lock();
        ShownFrames_t shown{.flSecondsPerVsync = pState->flFrameInterval};
        for (uint32_t unIndex = unRecord + 1; unIndex <= unRecord + unCount; ++unIndex) {
            const vr::FrameTiming_t timing = pState->frameTimings.local.Read(unIndex);
            if (timing.unNumFramePresents == 0)
                continue;
            // The compositor's own frames, while the application did not respond, carry none of
            // its times, and their vsyncs are those that its next frame came late by.
            shown.unFrames += timing.flNewFrameReadyMs != 0;
            shown.unVsyncs += timing.unNumFramePresents + timing.unNumDroppedFrames;
        }
        return shown;
    }

    struct Window_t {
        int64_t nStartTicks = 0;
        int64_t nEndTicks = 0;
        uint64_t ulVsyncs = 0; ///< Of the panel.
        uint64_t ulPictures = 0;
        ShownFrames_t shown;
    };

    /// The next frames, as many as are measured; none where they did not come in time.
    std::optional<Window_t> MeasureWindow() {
        const uint32_t unFirstRecord = GetNewestRecord();
        Window_t window{.nStartTicks = os::GetTicks()};
        const std::optional<HeadsetPicture_t> firstPicture = GetHeadsetPicture();
        if (!WaitForRecordsAfter(unFirstRecord, k_unMeasuredFrames))
            return std::nullopt;
        const std::optional<HeadsetPicture_t> lastPicture = GetHeadsetPicture();
        window.nEndTicks = os::GetTicks();
        if (!firstPicture || !lastPicture)
            return std::nullopt;
        window.ulVsyncs = lastPicture->ulVsync - firstPicture->ulVsync;
        window.ulPictures = lastPicture->ulNumber - firstPicture->ulNumber;
        window.shown = ReadShownFrames(unFirstRecord, k_unMeasuredFrames);
        return window;
    }

    bool HasPacingChangeAfter(size_t unLogSize) const {
        const std::string sLog = ReadFile(LogPath("scenemixer.txt"));
        return std::ranges::any_of(k_pacingChanges, [&](std::string_view svChange) {
            return sLog.find(svChange, unLogSize) != std::string::npos;
        });
    }

    /// The application's; the compositor's own pace moves it only where it is the slower.
    static constexpr std::string_view k_pacingChanges[] = {
        "[Compositor] Predict", "[Compositor] Throttle", "[Compositor] Application shown at"};

    /// Where the machine's owner lets this user raise it, as `ulimit -r 1` before starting the
    /// system does: the server, and the compositor that it starts, inherit the limit.
    const CRtprioLimit m_rtprio{1};
    std::vector<CChildProcess> m_busy;
};

// Frames that cannot keep up with the panel on a busy machine are paced to whole vsyncs, and the
// period that xrWaitFrame predicts is the one at which the compositor's records show them. The
// compositor itself still puts a picture on the panel at nearly every vsync, as the panel counts
// them.
TEST_F(BusyMachine, HelloXrIsToldWhenItsFramesAreShown) {
    CChildProcess program = StartStockProgram(
        {.arguments = {"hello_xr", "-g", "Vulkan2"},
         .environment = {{"XR_RUNTIME_JSON", RuntimePath("quarnxr_linux64.json")}}});
    ASSERT_TRUE(WaitFor([&] { return m_state.Init(); }));
    ASSERT_TRUE(WaitForState([&](const CompositorSharedState_t& state) {
        return state.unSceneFocusProcessId == program.Id();
    }));
    // Once, for all of them.
    const std::string sLog = ReadFile(LogPath("scenemixer.txt"));
    constexpr std::string_view k_svAhead =
        "This process's time-critical threads run ahead of ordinary ones";
    EXPECT_NE(sLog.find(k_svAhead), std::string::npos);
    EXPECT_EQ(sLog.find(k_svAhead), sLog.rfind(k_svAhead));

    // The pacing settles on the load first.
    LoadEveryCore();
    for (uint32_t unSettled = 0; unSettled < k_unSettlingFrames; unSettled += k_unMeasuredFrames)
        ASSERT_TRUE(WaitForRecordsAfter(GetNewestRecord(), k_unMeasuredFrames));
    // A window in which the pacing changed mixes two paces, and the next is measured; the panel's
    // vsyncs without a picture count in every window.
    std::optional<Window_t> steady;
    uint64_t ulVsyncs = 0, ulPictures = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            const size_t unLogSize = ReadFile(LogPath("scenemixer.txt")).size();
            const std::optional<Window_t> window = MeasureWindow();
            if (!window)
                return false;
            ulVsyncs += window->ulVsyncs;
            ulPictures += window->ulPictures;
            if (HasPacingChangeAfter(unLogSize))
                return false;
            steady = window;
            return true;
        },
        k_settlingPatience));
    m_busy.clear();

    std::vector<double> periods = ReadPredictedPeriods(LogPath("trace"), program.Id(),
                                                       steady->nStartTicks, steady->nEndTicks);
    ASSERT_FALSE(periods.empty());
    std::ranges::nth_element(periods, periods.begin() + periods.size() / 2);
    const double flPredictedNs = periods[periods.size() / 2];
    const ShownFrames_t& shown = steady->shown;
    EXPECT_NEAR(flPredictedNs, shown.GetDisplayPeriodNs(), 0.1 * shown.GetDisplayPeriodNs())
        << shown.unFrames << " frames over " << shown.unVsyncs << " vsyncs";

    // A person sees a repeated picture once a second or more as a stutter: the limit of the bench's
    // missed vsyncs. On the software GPU a busy machine now and then holds the composition up for
    // longer than a vsync even with every thread of it ahead of ordinary ones.
    EXPECT_LE(ulVsyncs - ulPictures, ulVsyncs / 100) << "of " << ulVsyncs << " vsyncs of the panel";

    program.CloseInput();
    EXPECT_EQ(program.Wait(), 0);
}

} // namespace
