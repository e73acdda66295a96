// The frames of the system's compositor through the headset's direct mode, over the stand-in
// runtime and its panel: how close to its target the compositor gets its sync texture back, and
// what the driver's frame operations cost.

#include "drivers/halden/directlayers.h"
#include "support/figure.h"
#include "support/halden/haldendirectrig.h"
#include "support/processes.h"

#include "libovr/haldenruntime.h"

#include "os/clock.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

namespace {

constexpr int k_nRounds = 61;
constexpr int k_nWarmUpFrames = 5;
/// The running start comes this long after the vsync that begins the runtime's frame.
constexpr int64_t k_nLeadAfterVsyncTicks = 500'000;

/// The stand-in runtime, found as the driver finds it, on PATH.
void FindRuntimeOnPath(support::CPrivateFolders& folders) {
    const char* pchPath = std::getenv("PATH");
    folders.SetVariable("PATH", std::string(HALDEN_RUNTIME_DIR) + ":" + (pchPath ? pchPath : ""));
}

double ThreadProcessorSeconds() {
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return double(time.tv_sec) + double(time.tv_nsec) * 1e-9;
}

void SendFrames(support::CHaldenDirectRig& rig, int nFrames) {
    for (int nFrame = 0; nFrame < nFrames; ++nFrame) {
        rig.SendFrame(rig.Eyes(false));
        if (!rig.RegainSync())
            throw std::runtime_error("The sync texture did not come back");
    }
}

/// The runtime's own frame calls for one layer of two swap chains, as an application that
/// submits to it directly makes them, in a frame index range apart from the driver's.
class CBareRuntimeFrames {
public:
    explicit CBareRuntimeFrames(support::CHaldenDirectRig& rig) : m_rig(rig) {
        const vr::SwapTextureSetDesc_t setDesc{support::CHaldenDirectRig::k_unEyeSide,
                                               support::CHaldenDirectRig::k_unEyeSide, 29,
                                               vr::SwapTextureSetDesc_t::PackSamples(1, 0)};
        const std::optional<OvrTextureSwapChainDesc_t> desc = ToOvrSwapChainDesc(setDesc);
        m_layer.header.nType = OvrLayerType_EyeFov;
        for (int32_t nEye = 0; nEye < OvrEye_Count; ++nEye) {
            if (!desc || OvrFailed(rig.m_pApi->ovr_CreateTextureSwapChainDX(
                             Session(), rig.m_pDevice.Get(), &*desc, &m_layer.colorTexture[nEye])))
                throw std::runtime_error("The runtime made no swap chain");
            const auto nSide = static_cast<int32_t>(support::CHaldenDirectRig::k_unEyeSide);
            m_layer.viewport[nEye] = {0, 0, nSide, nSide};
            m_layer.fov[nEye] = {1, 1, 1, 1};
            m_layer.renderPose[nEye].orientation.w = 1;
        }
    }

    void Frame() {
        const LibOvrApi_t& api = *m_rig.m_pApi;
        const OvrLayerHeader_t* const pLayer = &m_layer.header;
        if (OvrFailed(api.ovr_WaitToBeginFrame(Session(), m_nFrameIndex)) ||
            OvrFailed(api.ovr_BeginFrame(Session(), m_nFrameIndex)) ||
            OvrFailed(api.ovr_CommitTextureSwapChain(Session(), m_layer.colorTexture[0])) ||
            OvrFailed(api.ovr_CommitTextureSwapChain(Session(), m_layer.colorTexture[1])) ||
            OvrFailed(api.ovr_EndFrame(Session(), m_nFrameIndex, nullptr, &pLayer, 1)))
            throw std::runtime_error("The runtime refused a frame");
        ++m_nFrameIndex;
    }

private:
    OvrSession_t Session() const { return m_rig.m_state.UseSession().Get(); }

    support::CHaldenDirectRig& m_rig;
    OvrLayerEyeFovDepth_t m_layer{};
    int64_t m_nFrameIndex = int64_t{1} << 40;
};

} // namespace

/// How far from its target, half a millisecond after the vsync that begins the runtime's frame,
/// the compositor gets its sync texture back; against how far from its moment a bare thread
/// wakes from an absolute sleep. In microseconds. At half rate, where that vsync is known.
BENCH_FIGURE(halden_running_start_error_vs_wake, 10) {
    FindRuntimeOnPath(folders);
    support::CHaldenDirectRig rig;
    rig.Control([](HaldenControl_t& control) { control.bHalfRate = true; });
    SendFrames(rig, k_nWarmUpFrames);
    constexpr double k_dFrameTwice = 2.0 * support::CHaldenDirectRig::k_flFramePeriod;
    bench::Measurement_t measurement = bench::CompareInTurns(
        [&] {
            rig.SendFrame(rig.Eyes(false));
            const std::optional<int64_t> nRegained = rig.RegainSync();
            if (!nRegained)
                throw std::runtime_error("The sync texture did not come back");
            const double dShown = rig.m_pApi->ovr_GetPredictedDisplayTime(
                rig.m_state.UseSession().Get(), rig.BegunFrameIndex());
            const double dBegun = dShown - CHaldenRuntime::k_dClockOffsetSeconds - k_dFrameTwice;
            const auto nTarget =
                static_cast<int64_t>(std::llround(dBegun * os::k_nTicksPerSecond)) +
                k_nLeadAfterVsyncTicks;
            return std::abs(double(*nRegained - nTarget)) / 1000.0;
        },
        [] {
            const int64_t nTarget = os::GetTicks() + k_nLeadAfterVsyncTicks;
            os::SleepUntilTicks(nTarget);
            return double(os::GetTicks() - nTarget) / 1000.0;
        },
        k_nRounds);
    measurement.pchUnit = "us";
    return measurement;
}

/// The processor time that the driver's frame operations take on the driver-direct thread, so
/// that the runtime's pacing sleep and the GPU's own work drop out; against the runtime's own
/// frame calls for the same layer. In microseconds; with the signal thread's time per frame. At
/// half rate, where each frame has its running start.
BENCH_FIGURE(halden_frame_cost_vs_runtime, 5) {
    FindRuntimeOnPath(folders);
    support::CHaldenDirectRig rig;
    rig.Control([](HaldenControl_t& control) { control.bHalfRate = true; });
    SendFrames(rig, k_nWarmUpFrames);
    CBareRuntimeFrames bare(rig);
    const auto unPid = static_cast<uint32_t>(getpid());
    double dSignalSeconds = 0;
    bench::Measurement_t measurement = bench::CompareInTurns(
        [&] {
            const std::array<vr::DriverDirectEye_t, 2> eyes = rig.Eyes(false);
            const double dSignalBefore = bench::GetThreadProcessorSeconds(unPid, "OVRSignalThread");
            const double dStart = ThreadProcessorSeconds();
            rig.SendFrame(eyes);
            const double dSpent = ThreadProcessorSeconds() - dStart;
            if (!rig.RegainSync())
                throw std::runtime_error("The sync texture did not come back");
            dSignalSeconds +=
                bench::GetThreadProcessorSeconds(unPid, "OVRSignalThread") - dSignalBefore;
            return dSpent * 1e6;
        },
        [&] {
            const double dStart = ThreadProcessorSeconds();
            bare.Frame();
            return (ThreadProcessorSeconds() - dStart) * 1e6;
        },
        k_nRounds);
    measurement.pchUnit = "us";
    measurement.details = {{"halden_signal_thread_us_per_frame", dSignalSeconds / k_nRounds * 1e6}};
    return measurement;
}
