#include "gpu/device.h"
#include "os/thread.h"
#include "support/figure.h"
#include "support/headset/headsetpicture.h"
#include "support/helloxr.h"
#include "support/processes.h"
#include "tandril/internal/appcoreinternal.h"
#include "tandril/tandril_api.h"
#include "vrcommon/sharedstate/compositorstate.h"
#include "vrcore/timer.h"

#include <algorithm>
#include <cinttypes>
#include <fstream>
#include <optional>
#include <span>
#include <thread>
#include <unistd.h>
#include <utility>

using namespace vr;
using namespace std::chrono_literals;

namespace {

TANDRIL_ACCESSOR(IAppCoreInternal, AppCoreInternal)

constexpr int64_t k_nFrameTicks = os::k_nTicksPerSecond / 90;
constexpr os::Duration k_warmUp = 3s; ///< The scene fades in, and the pacing settles.

/// A scene application that clears two eye textures of the recommended size.
class CApplication {
public:
    explicit CApplication(const support::CPrivateFolders& folders) {
        support::WriteFile(
            folders.ConfigPath("overwrite.vrsettings"),
            support::ReadFile(support::BuildPath("testbin/gpuspeedseed.vrsettings")));
        if (!m_pDevice || VR_Init(VRApplication_Scene) || !SceneMixer() || !m_state.Init())
            throw std::runtime_error("The system did not start");
        InitHighResTimer(AppCoreInternal()->GetClockOrigin());

        gpu::TextureDesc_t desc{.eFormat = gpu::EFormat::R8G8B8A8_UNorm,
                                .unBindFlags = gpu::Bind_RenderTarget | gpu::Bind_ShaderResource};
        VRSystem()->GetRecommendedRenderTargetSize(&desc.unWidth, &desc.unHeight);
        for (auto& pEye : m_eyes)
            pEye = m_pDevice->CreateRenderTargetView(*m_pDevice->CreateTexture(desc));
    }
    ~CApplication() { VR_ShutdownInternal(); }

    /// Gives each frame's nanoseconds from the compositor's deadline for it to its wake. Stops at
    /// the end, or after nMostFrames frames.
    std::vector<double> Run(os::CDeadline end, os::Duration cpuPerFrame,
                            size_t nMostFrames = SIZE_MAX) {
        std::vector<double> lateness;
        while (!end.HasPassed() && lateness.size() < nMostFrames) {
            if (SceneMixer()->WaitGetPoses(nullptr, 0, nullptr, 0))
                throw std::runtime_error("The application has no focus");
            const int64_t nWakeTicks = os::GetTicks();
            lateness.push_back(nWakeTicks -
                               SecondsToAbsoluteTicks(m_state.Lock()->flClientDeadline));

            for (const os::CDeadline busy = cpuPerFrame; !busy.HasPassed();) {
            }
            Submit(Eye_Left);
            Submit(Eye_Right);
        }
        return lateness;
    }

private:
    void Submit(EVREye eEye) {
        m_pDevice->GetImmediateContext().ClearRenderTarget(*m_eyes[eEye], {0.5f, 0.5f, 0.5f, 1});
        const Texture_t texture{static_cast<gpu::IObject*>(&m_eyes[eEye]->GetTexture()),
                                TextureType_DirectX, ColorSpace_Auto};
        if (SceneMixer()->Submit(eEye, &texture))
            throw std::runtime_error("A frame was refused");
    }

    const gpu::CRef<gpu::IDevice> m_pDevice = gpu::CreateDevice();
    PerEye_t<gpu::CRef<gpu::IRenderTargetView>> m_eyes;
    CReadOnlySharedBlock<CompositorSharedState_t> m_state;
};

/// The seconds from each late latch in the trace to the vsync that showed its frame. A frame's
/// present follows its latch, and the wait for that present ends at the vsync that shows it; the
/// next frame may be latched before that wait.
std::vector<double> ReadPoseAges(const std::string& sTracePath, int64_t nFromTicks) {
    std::vector<double> ages;
    int64_t nLatchTicks = 0;
    std::optional<int64_t> presentedLatchTicks; ///< Of the frame presented last.
    std::ifstream trace(sTracePath);
    for (std::string sLine; std::getline(trace, sLine);) {
        const int64_t nTicks = std::atoll(sLine.c_str());
        double flMsSinceVsync;
        if (sLine.find("Late-latched") != sLine.npos) {
            nLatchTicks = nTicks;
        } else if (sLine.find(">[CGraphicsDevice::Present]") != sLine.npos) {
            presentedLatchTicks = nLatchTicks;
        } else if (presentedLatchTicks > nFromTicks &&
                   std::sscanf(sLine.c_str(),
                               "%*s %*s %*s %*s [Compositor] TimeSinceLastVSync: %lf",
                               &flMsSinceVsync) == 1) {
            ages.push_back(TicksToSeconds(nTicks - *std::exchange(presentedLatchTicks, {})) -
                           flMsSinceVsync / 1000);
        }
    }
    if (ages.empty())
        throw std::runtime_error("The trace shows no frames");
    return ages;
}

/// Runs the application under measurement for as long as given.
using RunApplication_t = std::function<void(os::Duration)>;

/// The vsyncs without a fresh composition, counted by the panel itself.
bench::Measurement_t MeasureMissedVsyncs(const RunApplication_t& run) {
    run(k_warmUp);
    const support::HeadsetPicture_t first = support::GetHeadsetPicture().value();
    run(30s);
    const support::HeadsetPicture_t last = support::GetHeadsetPicture().value();

    const double flShown = static_cast<double>(last.ulNumber - first.ulNumber);
    return {.flMeasured = 100 * (1 - flShown / static_cast<double>(last.ulVsync - first.ulVsync)),
            .pchUnit = "%"};
}

/// A bare absolute timer's lateness, until the end, at steps a little off the frame rate, so that
/// it meets every part of a frame.
std::vector<double> RunTimer(os::CDeadline end) {
    std::vector<double> lateness;
    (void)os::RequestExactTimers();
    constexpr int64_t k_nStep = k_nFrameTicks + k_nFrameTicks / 100;
    for (int64_t nDue = os::GetTicks() + k_nStep; nDue < end.Ticks(); nDue += k_nStep) {
        os::SleepUntilTicks(nDue);
        lateness.push_back(static_cast<double>(os::GetTicks() - nDue));
    }
    return lateness;
}

/// The timer runs meanwhile and as often, so that it shares the machine with the same work.
/// runApplication gives the application's lateness at each wake until the end.
bench::Measurement_t
MeasureWakesAgainstTimer(const std::function<std::vector<double>(os::CDeadline)>& runApplication) {
    const os::CDeadline end = 15s;
    std::vector<double> timerLateness;
    std::jthread timer([&] { timerLateness = RunTimer(end); });
    const std::vector<double> lateness = runApplication(end);
    timer.join();
    return {bench::Percentile(lateness, 0.99), bench::Percentile(timerLateness, 0.99)};
}

/// The median age at scan-out of the head pose that each frame was warped to. The system must have
/// started with LUMETRA_TRACE_FILE at sTracePath.
bench::Measurement_t MeasurePoseAges(const std::string& sTracePath, const RunApplication_t& run) {
    run(k_warmUp);
    const int64_t nStartTicks = os::GetTicks();
    run(10s);

    const std::vector<double> ages = ReadPoseAges(sTracePath, nStartTicks);
    return {bench::Percentile(ages, 0.5) * 1000, TicksToSeconds(k_nFrameTicks) * 1000, "ms"};
}

/// The deadlines for the application's wake that the compositor sets, in ticks, as it sets them.
class CDeadlineLog {
public:
    explicit CDeadlineLog(support::CServerConnection& server) {
        InitHighResTimer(server.LockTracking()->nTimerStartTicks);
        if (!m_state.Init())
            throw std::runtime_error("The compositor's state is not there");
    }

    /// Looks at the deadline twice a millisecond until the end; a deadline lies a frame apart
    /// from the next.
    std::vector<int64_t> Run(os::CDeadline end) {
        std::vector<int64_t> deadlines;
        while (!end.HasPassed()) {
            const int64_t nDeadline = SecondsToAbsoluteTicks(m_state.Lock()->flClientDeadline);
            if (deadlines.empty() || deadlines.back() != nDeadline)
                deadlines.push_back(nDeadline);
            os::SleepFor(500us);
        }
        std::ranges::sort(deadlines);
        return deadlines;
    }

private:
    CReadOnlySharedBlock<CompositorSharedState_t> m_state;
};

/// The ticks in the trace at which the process's waits for poses ended, from nFromTicks to
/// nToTicks. The application goes on after the deadlines' log has ended, and its later wakes would
/// be matched to the log's last deadline.
std::vector<int64_t> ReadWakes(const std::string& sTracePath, uint32_t unProcessId,
                               int64_t nFromTicks, int64_t nToTicks) {
    std::vector<int64_t> wakes;
    std::ifstream trace(sTracePath);
    for (std::string sLine; std::getline(trace, sLine);) {
        int64_t nTicks;
        uint32_t unId;
        char text[64];
        if (std::sscanf(sLine.c_str(), "%" SCNd64 " %u %*s %*s %63s", &nTicks, &unId, text) == 3 &&
            unId == unProcessId && nTicks > nFromTicks && nTicks <= nToTicks &&
            std::string_view(text) == "<[CSceneMixerClient::WaitGetPoses]") {
            wakes.push_back(nTicks);
        }
    }
    return wakes;
}

/// Each wake's lateness after the latest deadline before it.
std::vector<double> MatchWakesToDeadlines(std::span<const int64_t> wakes,
                                          std::span<const int64_t> deadlines) {
    std::vector<double> lateness;
    for (const int64_t nWake : wakes) {
        const auto pAfter = std::ranges::upper_bound(deadlines, nWake);
        if (pAfter != deadlines.begin())
            lateness.push_back(static_cast<double>(nWake - *std::prev(pAfter)));
    }
    if (lateness.empty())
        throw std::runtime_error("The application never woke after a deadline");
    return lateness;
}

/// Three busy processes for each core: a load of 45 on 15 cores.
constexpr unsigned k_unBusyProcessesPerCore = 3;
/// Longer than a figure under load takes, should the bench die without ending them.
constexpr auto k_busyAtMost = std::chrono::seconds(150);

/// Keeps a core busy until it is killed, or for as long as given at most, from a session of its
/// own: a program that runs beside the application, not one that the application's own session
/// started.
CHILD_PROCESS(Spin) {
    setsid();
    const os::CDeadline end = std::chrono::seconds(std::stoi(arguments.at(0)));
    volatile uint64_t ulTurns = 0;
    while (!end.HasPassed()) {
        for (uint32_t unTurn = 0; unTurn < 1'000'000; ++unTurn)
            ulTurns = ulTurns + 1;
    }
    return 0;
}

/// Every core of the machine busy while it lives: the busy processes are ended with it, by their
/// ids.
class CBusyMachine {
public:
    CBusyMachine() {
        const unsigned unCores = std::max(std::thread::hardware_concurrency(), 1u);
        for (unsigned unProcess = 0; unProcess < unCores * k_unBusyProcessesPerCore; ++unProcess)
            m_busy.push_back(support::StartChild("Spin", {std::to_string(k_busyAtMost.count())}));
    }

private:
    std::vector<support::CChildProcess> m_busy;
};

/// hello_xr's frames that the compositor presented, a second; the vsyncs without a fresh
/// composition, as the panel counts them; and the processor time that hello_xr and the compositor
/// took meanwhile.
struct ShownOnBusyMachine_t {
    double flFramesPerSecond;
    double flMissedVsyncPercent;
    double flApplicationCpuPercent; ///< hello_xr's processor time, in percent of a core.
    double flCompositorCpuPercent;
};

/// hello_xr runs on a quiet machine first, which then gets busy: the pacing settles on the load
/// before 30 s are measured.
ShownOnBusyMachine_t MeasureHelloXrOnBusyMachine() {
    bench::CHelloXrSystem system;
    system.ToggleApplication();
    CReadOnlySharedBlock<CompositorSharedState_t> state;
    if (!state.Init())
        throw std::runtime_error("The compositor's state is not there");
    const CBusyMachine busy;
    os::SleepFor(2 * k_warmUp);

    const auto PresentedFrame = [&] { return state.Lock()->unPresentedFrameId; };
    const uint32_t unFirstFrame = PresentedFrame();
    const support::HeadsetPicture_t first = support::GetHeadsetPicture().value();
    const double flApplicationStart = bench::GetProcessorSeconds(system.ApplicationId());
    const double flCompositorStart = bench::GetProcessorSeconds(system.CompositorId());
    const int64_t nStartTicks = os::GetTicks();
    os::SleepFor(30s);
    const uint32_t unLastFrame = PresentedFrame();
    const support::HeadsetPicture_t last = support::GetHeadsetPicture().value();
    const double flSeconds = TicksToSeconds(os::GetTicks() - nStartTicks);
    const auto CpuPercent = [&](uint32_t unProcessId, double flStart) {
        return 100 * (bench::GetProcessorSeconds(unProcessId) - flStart) / flSeconds;
    };

    const double flShown = static_cast<double>(last.ulNumber - first.ulNumber);
    return {.flFramesPerSecond = (unLastFrame - unFirstFrame) / flSeconds,
            .flMissedVsyncPercent =
                100 * (1 - flShown / static_cast<double>(last.ulVsync - first.ulVsync)),
            .flApplicationCpuPercent = CpuPercent(system.ApplicationId(), flApplicationStart),
            .flCompositorCpuPercent = CpuPercent(system.CompositorId(), flCompositorStart)};
}

/// The resident memory of each process of the system, in megabytes.
struct SystemMemory_t {
    double flServer, flCompositor, flApplication;

    static SystemMemory_t Now() {
        constexpr double k_flBytesPerMegabyte = 1024.0 * 1024.0;
        const auto ResidentOf = [](std::string_view sProgram) {
            return bench::GetResidentBytes(bench::FindProgram(sProgram)) / k_flBytesPerMegabyte;
        };
        return {ResidentOf("trackhub"), ResidentOf("scenemixer"),
                bench::GetResidentBytes(static_cast<uint32_t>(getpid())) / k_flBytesPerMegabyte};
    }
    double Total() const { return flServer + flCompositor + flApplication; }
    SystemMemory_t operator-(const SystemMemory_t& other) const {
        return {flServer - other.flServer, flCompositor - other.flCompositor,
                flApplication - other.flApplication};
    }
};

} // namespace

/// With an application that is too slow for the panel.
BENCH_FIGURE(missed_vsync_percent, 1) {
    CApplication application(folders);
    return MeasureMissedVsyncs([&](os::Duration length) { application.Run(length, 15ms); });
}

BENCH_FIGURE(wake_p99_vs_timer, 3) {
    CApplication application(folders);
    application.Run(k_warmUp, 1ms);
    return MeasureWakesAgainstTimer([&](os::CDeadline end) { return application.Run(end, 1ms); });
}

BENCH_FIGURE(pose_age_frames, 1) {
    folders.SetVariable("LUMETRA_TRACE_FILE", folders.TempPath("trace.txt"));
    CApplication application(folders);
    return MeasurePoseAges(folders.TempPath("trace.txt"),
                           [&](os::Duration length) { application.Run(length, 1ms); });
}

/// The same three with hello_xr, which draws its cubes with depth into both eyes and submits
/// through OpenXR.
BENCH_FIGURE(hello_xr_missed_vsync_percent, 1) {
    bench::CHelloXrSystem system;
    system.ToggleApplication();
    return MeasureMissedVsyncs(os::SleepFor);
}

/// Its wakes are read from the trace, since they happen in its own process.
BENCH_FIGURE(hello_xr_wake_p99_vs_timer, 3) {
    folders.SetVariable("LUMETRA_TRACE_FILE", folders.TempPath("trace.txt"));
    bench::CHelloXrSystem system;
    system.ToggleApplication();
    CDeadlineLog deadlineLog(system.Server());
    os::SleepFor(k_warmUp);
    const int64_t nStartTicks = os::GetTicks();
    return MeasureWakesAgainstTimer([&](os::CDeadline end) {
        const std::vector<int64_t> deadlines = deadlineLog.Run(end);
        const int64_t nEndTicks = os::GetTicks();
        return MatchWakesToDeadlines(ReadWakes(folders.TempPath("trace.txt"),
                                               system.ApplicationId(), nStartTicks, nEndTicks),
                                     deadlines);
    });
}

BENCH_FIGURE(hello_xr_pose_age_frames, 1) {
    folders.SetVariable("LUMETRA_TRACE_FILE", folders.TempPath("trace.txt"));
    bench::CHelloXrSystem system;
    system.ToggleApplication();
    return MeasurePoseAges(folders.TempPath("trace.txt"), os::SleepFor);
}

/// Server, compositor and this application together, over 9,000 frames, from a start once the
/// compositor has presented 3,000 pictures. By then the gpu layer has given back the staging memory
/// of what the compositor uploaded at its start, which it keeps until 1,024 to 2,048 submissions
/// have not used it; a submission or more goes to each picture.
BENCH_FIGURE(rss_growth_mb, 2) {
    constexpr uint64_t k_ulWarmUpPictures = 3000;
    constexpr size_t k_nFrames = 9000, k_nFramesBetweenSamples = 500;
    CApplication application(folders);
    // On a loaded machine the GPU is slower; a stall ends the figure.
    const auto RunFrames = [&](size_t nFrames) {
        if (application.Run(300s, 1ms, nFrames).size() < nFrames)
            throw std::runtime_error("The frames came too slowly");
    };
    const auto PicturesShown = [] {
        const std::optional<support::HeadsetPicture_t> picture = support::GetHeadsetPicture();
        return picture ? picture->ulNumber : 0;
    };
    while (PicturesShown() < k_ulWarmUpPictures)
        RunFrames(100);

    const SystemMemory_t before = SystemMemory_t::Now();
    double flTotal = before.Total(), flLargestFall = 0;
    for (size_t nFrame = 0; nFrame < k_nFrames; nFrame += k_nFramesBetweenSamples) {
        RunFrames(k_nFramesBetweenSamples);
        const double flNext = SystemMemory_t::Now().Total();
        flLargestFall = std::max(flLargestFall, flTotal - flNext);
        flTotal = flNext;
    }
    const SystemMemory_t growth = SystemMemory_t::Now() - before;
    return {.flMeasured = growth.Total(),
            .pchUnit = "MB",
            .details = {{"rss_growth_server_mb", growth.flServer},
                        {"rss_growth_compositor_mb", growth.flCompositor},
                        {"rss_growth_application_mb", growth.flApplication},
                        {"rss_growth_largest_fall_mb", flLargestFall}}};
}

/// hello_xr under three busy processes a core, each in a session of its own: its frames that reach
/// the panel a second, and the vsyncs that pass without a fresh picture.
BENCH_FIGURE_AT_LEAST(hello_xr_busy_frames_per_second, 85) {
    const ShownOnBusyMachine_t shown = MeasureHelloXrOnBusyMachine();
    return {.flMeasured = shown.flFramesPerSecond,
            .pchUnit = "fps",
            .details = {{"hello_xr_busy_application_cpu_percent", shown.flApplicationCpuPercent},
                        {"hello_xr_busy_compositor_cpu_percent", shown.flCompositorCpuPercent}}};
}

BENCH_FIGURE(hello_xr_busy_missed_vsync_percent, 1) {
    return {.flMeasured = MeasureHelloXrOnBusyMachine().flMissedVsyncPercent, .pchUnit = "%"};
}
