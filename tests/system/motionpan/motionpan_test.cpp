#include "support/motion/pannedpicture.h"
#include "support/sceneapp/frameloop.h"
#include "tandril/tandril_api.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/mailbox/vrmailbox.h"
#include "vrcommon/sharedstate/fademessages.h"
#include "vrcommon/vrrenderer/shadertable.h"
#include "vrcore/strings.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <iostream>
#include <sstream>
#include <thread>
#include <tuple>

using namespace support;

namespace {

constexpr uint32_t k_unEyeWidth = 160;
constexpr uint32_t k_unEyeHeight = 180;
/// Pixels that the application pans its scene each frame, right and down. The engines see each eye
/// at about its own size, 160 × 192, where they look for motion up to 64 pixels each way: far more
/// than twice the pan, which is what a frame that the compositor never showed makes of the step
/// between the two that it did.
constexpr double k_flPanX = 3.5, k_flPanY = -1.5;
/// Pictures are placed on a grid of this many steps a frame: halves, thirds and quarters of a
/// frame lie on it, as the vsyncs between two frames and the extrapolation's target give them.
constexpr int k_nSteps = 12;
/// At most this far from the scene panned by some step, in grey levels, a picture shows it.
constexpr double k_flPannedSceneError = 8;
/// Of the simulated headset's slowest panel, and how much earlier than the vsync the compositor is
/// to submit its frame: well within the 100 ms that the vendor displays wait for a present to
/// reach the panel, since one that outlasts that wait is queued behind the next.
constexpr uint32_t k_unRefreshRate = 8;
constexpr int k_nPresentOffsetMs = 60 - 1000 / int(k_unRefreshRate);
/// Pictures of the panel judged at most: at 8 Hz, 15 seconds of a compositor that keeps up.
constexpr size_t k_unMostPictures = 120;

struct Engine_t {
    const char* pchName;
    const char* pchFolder; ///< Of the stand-ins, below the tests' folder.
    bool bOpticalFlow = false;
};

std::ostream& operator<<(std::ostream& stream, const Engine_t& engine) {
    return stream << engine.pchName;
}

/// Mean difference of the left eye, in its middle, from the scene panned by `flFrames` frames.
double ErrorFrom(const HeadsetPicture_t& picture, double flFrames) {
    constexpr int k_nSamples = 16;
    double flSum = 0;
    for (int nRow = 0; nRow < k_nSamples; ++nRow) {
        for (int nColumn = 0; nColumn < k_nSamples; ++nColumn) {
            const float flU = 0.3f + 0.4f * nColumn / (k_nSamples - 1);
            const float flV = 0.3f + 0.4f * nRow / (k_nSamples - 1);
            const double flTruth = PannedSceneLuma(flU * k_unEyeWidth - 0.5 - flFrames * k_flPanX,
                                                   flV * k_unEyeHeight - 0.5 - flFrames * k_flPanY);
            flSum += std::abs(GetScenePixel(picture, 0, flU, flV).r - flTruth);
        }
    }
    return flSum / (k_nSamples * k_nSamples);
}

/// The point of the pan, in steps, that the picture matches best, near the application's newest
/// frame, and its error there.
std::pair<int64_t, double> FindBestStep(const HeadsetPicture_t& picture, uint32_t unNewestFrame) {
    const int64_t nNewest = int64_t{unNewestFrame} * k_nSteps;
    std::pair<int64_t, double> best{0, 1e9};
    for (int64_t nStep = nNewest - 10 * k_nSteps; nStep <= nNewest + 2 * k_nSteps; ++nStep) {
        if (const double flError = ErrorFrom(picture, double(nStep) / k_nSteps);
            flError < best.second)
            best = {nStep, flError};
    }
    return best;
}

/// What the panel showed, each picture placed at the point of the pan that it matches best.
struct Pictures_t {
    uint32_t unShown = 0;    ///< Of the application's frames, each the first time.
    uint32_t unRepeated = 0; ///< An application's frame again.
    /// Between the application's frames: the step past the frame, and the picture's error there.
    std::vector<std::pair<int, double>> extrapolated;
    /// Of the application's frames from the scene a step later, for each step of a frame: what a
    /// repeated frame would err by where an extrapolated one is shown, summed. At 0, how many.
    std::array<double, k_nSteps> repeatedErrors{};
    int64_t nLastFrameStep = -1; ///< Of the newest application's frame shown.

    void Add(const HeadsetPicture_t& picture, uint32_t unNewestFrame) {
        const auto [nBest, flBestError] = FindBestStep(picture, unNewestFrame);
        if (nBest % k_nSteps == 0) {
            ++(nBest == nLastFrameStep ? unRepeated : unShown);
            for (int nStep = 1; nStep < k_nSteps; ++nStep)
                repeatedErrors[nStep] += ErrorFrom(picture, double(nBest + nStep) / k_nSteps);
            ++repeatedErrors[0];
            nLastFrameStep = nBest;
        } else {
            // Moved on from the newest frame, not back.
            EXPECT_GT(nBest, nLastFrameStep) << "error " << flBestError;
            extrapolated.emplace_back(int(nBest % k_nSteps), flBestError);
        }
    }

    /// Of the extrapolated pictures, those half a frame on: where the compositor keeps up with the
    /// panel, all of them.
    size_t CountInBetween() const {
        return std::ranges::count(extrapolated, k_nSteps / 2, &std::pair<int, double>::first);
    }

    /// The mean error of the application's frames a number of steps later.
    double RepeatedError(int nStep) const { return repeatedErrors[nStep] / repeatedErrors[0]; }
};

std::ostream& operator<<(std::ostream& stream, const Pictures_t& pictures) {
    stream << "extrapolated, in twelfths of a frame on, with errors:";
    for (const auto& [nStep, flError] : pictures.extrapolated)
        stream << FormatString(" %d:%.1f", nStep, flError);
    stream << "; a repeated frame's errors:";
    for (int nStep = 1; nStep < k_nSteps; ++nStep)
        stream << FormatString(" %.1f", pictures.RepeatedError(nStep));
    return stream << "; " << pictures.unShown << " of the application's frames shown, "
                  << pictures.extrapolated.size() << " extrapolated (" << pictures.CountInBetween()
                  << " half a frame on), " << pictures.unRepeated << " repeated";
}

/// The application's newest frame, as a thread of its own keeps asking for it. The application
/// answers only between two of its frames, so a reader that asked before each look at the panel
/// would look once a frame, each time just after a submit: at a half-rate application's own
/// frames, say, and never at the pictures extrapolated between them.
class CFrameCounter {
public:
    explicit CFrameCounter(CSceneApp& app)
        : m_unFrames(app.GetStatus().unFrames), m_thread([&app, this](std::stop_token stop) {
              try {
                  while (!stop.stop_requested())
                      m_unFrames = app.GetStatus().unFrames;
              } catch (const std::exception& failure) {
                  ADD_FAILURE() << failure.what();
              }
          }) {}

    uint32_t Get() const { return m_unFrames; }

private:
    std::atomic<uint32_t> m_unFrames;
    std::jthread m_thread;
};

/// An application at half the compositor's rate pans a textured scene while motion smoothing is
/// on, on the simulated headset's smallest, slowest panel.
class PanningSystem : public FrameLoop, public testing::WithParamInterface<Engine_t> {
protected:
    PanningSystem() {
        SetVariable("LD_LIBRARY_PATH", BuildPath(GetParam().pchFolder));
        SetSetting("driver_null", "displayWidth", 2 * k_unEyeWidth);
        SetSetting("driver_null", "displayHeight", k_unEyeHeight);
        SetSetting("driver_null", "displayFrequency", k_unRefreshRate);
        SetSetting("lumetra", "preferredRefreshRate", k_unRefreshRate);
        SetSetting("lumetra", "motionSmoothing", true);
    }
    ~PanningSystem() override {
        if (m_bMailbox) {
            m_mailbox.Unregister();
            vr::VR_ShutdownInternal();
        }
    }

    /// Sends the compositor a command, as its debug keys would.
    void SendToCompositor(const std::string& sMessage) {
        if (!m_bMailbox) {
            ASSERT_EQ(vr::VR_Init(vr::VRApplication_Overlay), vr::VRInitError_None);
            InitInterfaceContext(
                [](const char* pchName) { return vr::VR_GetGenericInterface(pchName, nullptr); },
                false);
            ASSERT_EQ(m_mailbox.Register("test"), vr::VRMailboxError_None);
            m_bMailbox = true;
        }
        ASSERT_EQ(m_mailbox.SendMessage(k_pchCompositorMailbox, sMessage.c_str()),
                  vr::VRMailboxError_None);
    }

    /// The newest frame timings that the compositor published, oldest first.
    std::vector<vr::FrameTiming_t> GetTimings(uint32_t unCount) {
        std::vector<vr::FrameTiming_t> timings(unCount);
        timings[0].unSize = sizeof(vr::FrameTiming_t);
        timings.resize(m_state.Lock()->frameTimings.local.CopyNewest(timings.data(), unCount));
        return timings;
    }

    /// The median time between the compositor's frames of an application that draws at once, in
    /// milliseconds: what the compositor really keeps up on this machine, which may be slower
    /// than the panel. It is taken from the frames shown, over the presents that showed them.
    /// The application's wait for poses gives up after 100 ms, less than this panel's period, and
    /// the frame made then is for the same vsync as the frame before it: together the two are one
    /// step, and a frame that was never shown is none.
    double MeasureCompositorPeriodMs() {
        constexpr size_t k_unPeriods = 12;
        const std::vector<vr::FrameTiming_t> before = GetTimings(1);
        const double flStart = before.empty() ? 0 : before[0].flSystemTimeInSeconds;
        std::vector<double> periods;
        const bool bMeasured = WaitFor([&] {
            periods.clear();
            double flStepTime = 0;
            uint32_t unStepPresents = 0;
            for (const vr::FrameTiming_t& timing : GetTimings(3 * k_unPeriods)) {
                if (timing.flSystemTimeInSeconds <= flStart || timing.unNumFramePresents == 0)
                    continue;
                if (unStepPresents != 0 && timing.flSystemTimeInSeconds > flStepTime) {
                    periods.push_back(1000 * (timing.flSystemTimeInSeconds - flStepTime) /
                                      unStepPresents);
                    unStepPresents = 0;
                }
                if (unStepPresents == 0)
                    flStepTime = timing.flSystemTimeInSeconds;
                unStepPresents += timing.unNumFramePresents;
            }
            return periods.size() >= k_unPeriods;
        });
        if (!bMeasured)
            return 0;
        std::ranges::nth_element(periods, periods.begin() + periods.size() / 2);
        return periods[periods.size() / 2];
    }

    /// The compositor's newest frame times, for a failure to tell why.
    std::string DescribeTimings() {
        std::ostringstream stream;
        uint32_t unMotion = 0;
        stream << "compositor frames (cpu/gpu ms, presents):";
        for (const vr::FrameTiming_t& timing : GetTimings(24)) {
            unMotion += (timing.unReprojectionFlags & vr::ReprojectionFlag_Motion) != 0;
            stream << FormatString(" %.0f/%.0f,%u", timing.flCompositorRenderCpuMs,
                                   timing.flCompositorRenderGpuMs, timing.unNumFramePresents);
        }
        stream << "; smoothing active in " << unMotion;
        return stream.str();
    }

    CVRMailbox m_mailbox;
    bool m_bMailbox = false;
};

TEST_P(PanningSystem, ExtrapolatedFramesAreCloserToTheTruthThanRepeatedOnes) {
    // The compositor submits its frame a few milliseconds before the vsync that shows it, which a
    // hardware GPU composes in time; the software GPU takes most of a period, from the first frame.
    m_compositor.emplace(StartProgram({RuntimePath("bin/linux64/scenemixer")}));
    ASSERT_TRUE(WaitForCompositorLog("Compositor render thread started"));
    ASSERT_NO_FATAL_FAILURE(SendToCompositor(
        FormatString(R"({"type": "set_present_offset_ms", "value": "%d"})", k_nPresentOffsetMs)));
    ASSERT_TRUE(WaitForCompositorLog("Present offset = "));
    ASSERT_NO_FATAL_FAILURE(StartApplication({"api gpu", "size 160 180"}));
    if (GetParam().bOpticalFlow) {
        ASSERT_NO_FATAL_FAILURE(
            SendToCompositor(R"({"type": "motion_vector_nvopticalflow_toggle"})"));
        ASSERT_TRUE(WaitForCompositorLog("NvOpticalFlow enabled"));
    }
    m_app->Send(FormatString("pattern panned %g %g", k_flPanX, k_flPanY));
    // The panel may still show the scene from before for a few vsyncs, and the engines compare
    // each frame with the one before it: the vectors from the old scene to the new are no motion.
    int64_t nFirstPannedStep = 0;
    ASSERT_TRUE(WaitForHeadsetPicture([&](const HeadsetPicture_t& picture) {
        double flError = 0;
        std::tie(nFirstPannedStep, flError) = FindBestStep(picture, m_app->GetStatus().unFrames);
        return flError < k_flPannedSceneError;
    }));
    ASSERT_TRUE(WaitFor([&] {
        return int64_t{m_app->GetStatus().unFrames} * k_nSteps > nFirstPannedStep + 3 * k_nSteps;
    }));

    // Half the compositor's rate: the compositor wakes the application for every second of its
    // frames and shows each of the application's frames extrapolated in the one between. Woken,
    // the application takes a frame and a half, so that its wait for the next wake stays within
    // the client's limit for it even on a slow panel. That has its frame in by the compositor's
    // second frame after the wake, which its poses are to be for: predicted for the third, as a
    // throttled application's are unless told otherwise, the frame would be shown a vsync early
    // and then again at its own, where there is nothing to extrapolate.
    const double flPeriodMs = MeasureCompositorPeriodMs();
    ASSERT_GT(flPeriodMs, 0) << DescribeTimings();
    SetSetting("system.generated.sceneapp", "additionalFramesToPredict", 0);
    SetSetting("system.generated.sceneapp", "framesToThrottle", 1);
    m_app->Send(FormatString("sleep %d", int(std::lround(1.5 * flPeriodMs))));

    // A compositor that keeps up shows five of each soon. One that misses the vsyncs between the
    // application's frames, on a busy machine, composes for the vsync after from the frame before,
    // a whole frame on, which counts as shown; of so many pictures, some still lie half a frame on.
    Pictures_t pictures;
    uint64_t ulLastNumber = 0;
    const bool bSeen = [&] {
        const CFrameCounter frames(*m_app);
        return WaitFor(
            [&] {
                const std::optional<HeadsetPicture_t> picture = GetHeadsetPicture();
                if (!picture || picture->ulNumber == ulLastNumber)
                    return false;
                ulLastNumber = picture->ulNumber;
                pictures.Add(*picture, frames.Get());
                return (pictures.CountInBetween() >= 5 && pictures.unShown >= 5) ||
                       pictures.unShown + pictures.unRepeated + pictures.extrapolated.size() >=
                           k_unMostPictures;
            },
            4 * k_patience);
    }();
    const std::string sSeen = testing::PrintToString(pictures) + "; a compositor's frame every " +
                              FormatString("%.1f ms; ", flPeriodMs) + DescribeTimings();
    ASSERT_TRUE(bSeen) << sSeen;
    // Also when it passes, for the performance notes.
    std::cout << sSeen << std::endl;
    SCOPED_TRACE(testing::PrintToString(pictures));
    ASSERT_GE(pictures.unShown, 5u) << "of the application's frames";
    ASSERT_GE(pictures.CountInBetween(), 1u) << "extrapolated pictures half a frame on";
    EXPECT_GT(pictures.RepeatedError(k_nSteps / 2), 10.0) << "the scene barely changes";
    // Half a frame on, a repeated frame is furthest from the truth. A late compositor shows others,
    // nearer to a frame, where a repeated one errs too little for half its error to stand out
    // from the panel's own resampling: those only have to come nearer than it.
    for (const auto& [nStep, flError] : pictures.extrapolated) {
        if (nStep == k_nSteps / 2)
            EXPECT_LE(flError, pictures.RepeatedError(nStep) / 2) << "half a frame on";
        else
            EXPECT_LT(flError, pictures.RepeatedError(nStep))
                << nStep << " of " << k_nSteps << " of a frame on";
    }
    // Each step on the way, the vectors' filters too, has a shader of its own.
    EXPECT_EQ(ReadFile(LogPath("scenemixer.txt")).find(k_pchPlaceholderShaderError),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Engines, PanningSystem,
                         testing::Values(Engine_t{"VideoEncoder", "testbin/vendor/nvapi"},
                                         Engine_t{"OpticalFlow", "testbin/vendor/nvapi", true},
                                         Engine_t{"LiquidVR", "testbin/vendor/liquidvr"}),
                         [](const auto& info) { return std::string(info.param.pchName); });

} // namespace
