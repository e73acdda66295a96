/*
 * Measures two parts of the Halden driver, the guardian check and the head sampler, each against a
 * floor that does little more than the unavoidable work. Each figure builds its own CBenchRuntime
 * and hands it as the session to the driver class under test. The room reaches the driver through
 * the runtime's control, so it has to be scripted before the play area is activated. In the
 * sampling figure the sampler and the bare thread run one after the other, both timed by the
 * runtime's clock.
 */
#include "drivers/halden/playarea/guardianplayarea.h"
#include "drivers/halden/playarea/headsampler.h"
#include "libovr/haldencontrol.h"
#include "outside/libovrbinding.h"
#include "support/driverfakes/discardingproperties.h"
#include "support/figure.h"

#include "vrcore/thread.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace {

constexpr uint32_t k_unOutlinePoints = 1000;

/// The stand-in runtime with one session, found as the driver finds it, on PATH.
class CBenchRuntime final : public IHaldenSession {
public:
    explicit CBenchRuntime(support::CPrivateFolders& folders) {
        const char* pchPath = std::getenv("PATH");
        // Goes in front of the existing PATH, so that a search in order meets this directory
        // first; it must be set before Load() looks for the library.
        folders.SetVariable("PATH",
                            std::string(HALDEN_RUNTIME_DIR) + ":" + (pchPath ? pchPath : ""));
        // Members are initialised before this body, so the control has already been opened, or
        // left empty, when the runtime loads.
        if (!m_control || m_binding.Load() != OvrSuccess)
            throw std::runtime_error("The stand-in runtime could not be loaded");
        const LibOvrApi_t& api = *m_binding.Get();
        OvrInitParams_t params{};
        uint64_t ulLuid = 0;
        if (api.ovr_Initialize(&params) != OvrSuccess || api.ovr_Create(&m_session, &ulLuid) != 0)
            throw std::runtime_error("The stand-in runtime gave no session");
    }
    // Runs only after the constructor has succeeded, so the binding is loaded, and it is still
    // alive here because members are destroyed after this body.
    ~CBenchRuntime() { m_binding.Get()->ovr_Shutdown(); }

    bool IsSessionReady() const override { return true; }
    // Calls back on the caller's own thread before returning; true tells the caller that the
    // callback ran.
    bool UseSession(const Use& use) const override {
        use(*m_binding.Get(), m_session);
        return true;
    }

    CHaldenControl& Control() { return *m_control; }
    double Now() const { return m_binding.Get()->ovr_GetTimeInSeconds(); }

private:
    std::optional<CHaldenControl> m_control = CHaldenControl::Open();
    COvrBinding<LibOvrApi_t> m_binding;
    OvrSession_t m_session = nullptr;
};

/// A round room's outline, and its play area inside.
void ScriptRoundRoom(HaldenControl_t& control) {
    HaldenBoundary_t& outer = control.outerBoundary;
    outer.unPointCount = k_unOutlinePoints;
    for (uint32_t unAt = 0; unAt < k_unOutlinePoints; ++unAt) {
        // The product is a double, so nothing truncates. Point 250 lies at a quarter turn, about
        // (0, 0, 1.5), and point 999 stops one step short of point 0, so no point is repeated.
        const double dAngle = 2 * M_PI * unAt / k_unOutlinePoints;
        outer.points[unAt] = {float(2 * std::cos(dAngle)), 0, float(1.5 * std::sin(dAngle))};
    }
    // Full extents of the ellipse, twice its half axes of 2 and 1.5.
    outer.dimensions = {4, 2.5f, 3};
    HaldenBoundary_t& playArea = control.playArea;
    playArea.unPointCount = 4;
    // The corners lie inside the ellipse: (1.2/2)² + (0.9/1.5)² = 0.72, below 1.
    playArea.points[0] = {-1.2f, 0, -0.9f};
    playArea.points[1] = {1.2f, 0, -0.9f};
    playArea.points[2] = {1.2f, 0, 0.9f};
    playArea.points[3] = {-1.2f, 0, 0.9f};
    playArea.dimensions = {2.4f, 0, 1.8f};
}

double ProcessorSeconds() {
    timespec time{};
    // Counts the processor time of all threads in the process, so the sampling thread is included;
    // time asleep adds nothing.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
    return double(time.tv_sec) + double(time.tv_nsec) * 1e-9;
}

/// Sleeps of one millisecond, as the sampling thread sleeps, and nothing else.
class CBareSleeper final : public CThread {
public:
    // Set by the bench's thread and read once per sleep, so Join() waits for about one more sleep
    // at most.
    std::atomic<bool> m_bStop = false;
    std::atomic<uint64_t> m_ulWakes = 0;

protected:
    int Run() override {
        while (!m_bStop) {
            Sleep(1);
            ++m_ulWakes;
        }
        return 0;
    }
};

} // namespace

/// One regular check of an unchanged guardian with a 1,000-point outline, against comparing
/// those points with a copy.
BENCH_FIGURE(halden_guardian_check_vs_compare, 200) {
    CBenchRuntime runtime(folders);
    runtime.Control().With(ScriptRoundRoom);
    CDiscardingProperties properties;
    CGuardianPlayArea playArea(runtime, &properties, 1, folders.TempPath());
    playArea.Activate(0);
    // A shorter outline would make the check cheaper than the floor's 1,000 points and spoil the
    // ratio.
    if (playArea.GetWritten().outer.points.size() != k_unOutlinePoints)
        throw std::runtime_error("The guardian was not written");

    std::vector<OvrVector3f_t> stored = playArea.GetWritten().outer.points;
    std::vector<OvrVector3f_t> read = stored;
    return bench::CompareTimes(
        [&] {
            if (!playArea.UpdateChaperoneFromGuardian(false))
                throw std::runtime_error("The guardian check failed");
        },
        [&] {
            // The buffers are equal after the copy, so memcmp has to go through to the last byte;
            // KeepAlive uses its result so that the work is not optimised away.
            std::memcpy(read.data(), stored.data(), read.size() * sizeof(read[0]));
            bench::KeepAlive(
                std::memcmp(read.data(), stored.data(), read.size() * sizeof(read[0])));
        },
        1);
}

/// The sampling thread's time between queued samples, against a bare thread's 1 ms sleep; with
/// the processor time that it takes.
BENCH_FIGURE(halden_sampling_period_vs_sleep, 1.5) {
    CBenchRuntime runtime(folders);
    constexpr double k_dSeconds = 1.0;

    CHeadSampler sampler(runtime);
    // Both readings come before Start(), so starting and stopping the thread count in the elapsed
    // and the processor time.
    const double dProcessorStart = ProcessorSeconds();
    const double dStart = runtime.Now();
    if (!sampler.Start())
        throw std::runtime_error("The sampling thread did not start");
    size_t unSamples = 0;
    while (runtime.Now() - dStart < k_dSeconds) {
        CThread::Sleep(10); // as the server's frames drain it
        unSamples += sampler.TakeSamples().size();
    }
    sampler.Stop();
    const double dElapsed = runtime.Now() - dStart;
    const double dCpu = ProcessorSeconds() - dProcessorStart;
    if (unSamples == 0)
        throw std::runtime_error("No samples were queued");

    CBareSleeper bare;
    const double dBareStart = runtime.Now();
    bare.Start();
    while (runtime.Now() - dBareStart < k_dSeconds)
        CThread::Sleep(10);
    bare.m_bStop = true;
    bare.Join();
    const double dBareElapsed = runtime.Now() - dBareStart;

    // With 500 samples in 1.01 s this gives 2,020 us.
    const double dPeriodUs = dElapsed / double(unSamples) * 1e6;
    // Read after Join(), so the count is final; the minimum of 1 avoids dividing by zero if the
    // thread never woke.
    const double dBarePeriodUs = dBareElapsed / double(std::max<uint64_t>(bare.m_ulWakes, 1)) * 1e6;
    return {.flMeasured = dPeriodUs,
            .flFloor = dBarePeriodUs,
            .pchUnit = "us",
            .details = {{"halden_sampling_cpu_percent", dCpu / dElapsed * 100}}};
}
