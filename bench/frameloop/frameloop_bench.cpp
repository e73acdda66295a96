#include "gpu/device.h"
#include "os/thread.h"
#include "support/figure.h"
#include "support/headset/headsetpicture.h"
#include "support/processes.h"
#include "tandril/internal/appcoreinternal.h"
#include "tandril/tandril_api.h"
#include "vrcommon/sharedstate/compositorstate.h"
#include "vrcore/timer.h"

#include <cinttypes>
#include <fstream>
#include <optional>
#include <thread>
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

} // namespace

/// Counted by the panel itself, with an application that is too slow for it.
BENCH_FIGURE(missed_vsync_percent, 1) {
    CApplication application(folders);
    application.Run(k_warmUp, 15ms);
    const support::HeadsetPicture_t first = support::GetHeadsetPicture().value();
    application.Run(30s, 15ms);
    const support::HeadsetPicture_t last = support::GetHeadsetPicture().value();

    const double flShown = static_cast<double>(last.ulNumber - first.ulNumber);
    return {.flMeasured = 100 * (1 - flShown / static_cast<double>(last.ulVsync - first.ulVsync)),
            .pchUnit = "%"};
}

/// The timer runs meanwhile and as often, so that it shares the machine with the same work.
BENCH_FIGURE(wake_p99_vs_timer, 3) {
    CApplication application(folders);
    application.Run(k_warmUp, 1ms);

    const os::CDeadline end = 15s;
    std::vector<double> timerLateness;
    std::jthread timer([&] {
        (void)os::RequestExactTimers();
        // A little off the frame rate, so that it meets every part of a frame.
        constexpr int64_t k_nStep = k_nFrameTicks + k_nFrameTicks / 100;
        for (int64_t nDue = os::GetTicks() + k_nStep; nDue < end.Ticks(); nDue += k_nStep) {
            os::SleepUntilTicks(nDue);
            timerLateness.push_back(static_cast<double>(os::GetTicks() - nDue));
        }
    });
    const std::vector<double> lateness = application.Run(end, 1ms);
    timer.join();
    return {bench::Percentile(lateness, 0.99), bench::Percentile(timerLateness, 0.99)};
}

BENCH_FIGURE(pose_age_frames, 1) {
    folders.SetVariable("LUMETRA_TRACE_FILE", folders.TempPath("trace.txt"));
    CApplication application(folders);
    application.Run(k_warmUp, 1ms);
    const int64_t nStartTicks = os::GetTicks();
    application.Run(10s, 1ms);

    const std::vector<double> ages = ReadPoseAges(folders.TempPath("trace.txt"), nStartTicks);
    return {bench::Percentile(ages, 0.5) * 1000, TicksToSeconds(k_nFrameTicks) * 1000, "ms"};
}

/// Server, compositor and this application together, from frame 500 to frame 5,000.
BENCH_FIGURE(rss_growth_mb, 2) {
    constexpr size_t k_nFirstFrames = 500, k_nLaterFrames = 4500;
    const auto GetSystemResidentBytes = [] {
        double flBytes = 0;
        for (const uint32_t unId : bench::ListSystemProcesses())
            flBytes += bench::GetResidentBytes(unId);
        return flBytes;
    };
    CApplication application(folders);
    // At 90 Hz they take 56 s in all; on a loaded machine the GPU is slower, and a stall ends
    // the figure.
    const auto RunFrames = [&](size_t nFrames) {
        if (application.Run(300s, 1ms, nFrames).size() < nFrames)
            throw std::runtime_error("The frames came too slowly");
    };
    RunFrames(k_nFirstFrames);
    const double flBefore = GetSystemResidentBytes();
    RunFrames(k_nLaterFrames);
    return {.flMeasured = (GetSystemResidentBytes() - flBefore) / (1024.0 * 1024.0),
            .pchUnit = "MB"};
}
