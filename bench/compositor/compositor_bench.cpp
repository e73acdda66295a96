#include "panelcopy.h"
#include "support/figure.h"
#include "support/helloxr.h"
#include "support/pictures.h"
#include "support/processes.h"

#include <string>
#include <vector>

using namespace support;
using namespace std::chrono_literals;

namespace {

constexpr int k_nRounds = 3;
constexpr os::Duration k_roundLength = 4s;
constexpr double k_flBytesPerMegabyte = 1024.0 * 1024.0;
/// The simulated headset's panel, as its default settings have it.
constexpr uint32_t k_unPanelWidth = 1280, k_unPanelHeight = 720, k_unPanelVsyncsPerSecond = 90;

/// The compositor's processor time over a round of pictures on the panel, all of its threads, the
/// software GPU's too, since they are what it costs the machine.
bench::PictureRound_t MeasureRound(uint32_t unCompositorId) {
    return bench::MeasurePictureRound(unCompositorId, bench::GetProcessorSeconds, k_roundLength);
}

double Median(const std::vector<bench::PictureRound_t>& rounds,
              double (bench::PictureRound_t::*pValue)() const) {
    std::vector<double> values;
    for (const bench::PictureRound_t& round : rounds)
        values.push_back((round.*pValue)());
    return bench::Percentile(values, 0.5);
}

/// The details of the rounds of one kind, "home_..." and "application_...".
void AddDetails(bench::Measurement_t& result, const std::string& sKind,
                const std::vector<bench::PictureRound_t>& rounds) {
    result.details.push_back({sKind + "_pictures_per_second",
                              Median(rounds, &bench::PictureRound_t::PicturesPerSecond)});
    result.details.push_back(
        {sKind + "_compositor_cpu_percent", Median(rounds, &bench::PictureRound_t::CpuPercent)});
}

} // namespace

/// The compositor's processor time per picture with no application, once one has quit, against
/// the same with hello_xr. The rounds take turns: hello_xr starts again for each of its own.
BENCH_FIGURE(home_vs_application_picture, 1) {
    bench::CHelloXrSystem system;
    std::vector<bench::PictureRound_t> applicationRounds, homeRounds;
    for (int nRound = 0; nRound < k_nRounds; ++nRound) {
        for (std::vector<bench::PictureRound_t>* pRounds : {&applicationRounds, &homeRounds}) {
            system.ToggleApplication();
            pRounds->push_back(MeasureRound(system.CompositorId()));
        }
    }
    constexpr auto MsPerPicture = &bench::PictureRound_t::MillisecondsPerPicture;
    bench::Measurement_t result{.flMeasured = Median(homeRounds, MsPerPicture),
                                .flFloor = Median(applicationRounds, MsPerPicture),
                                .pchUnit = "ms"};
    AddDetails(result, "home", homeRounds);
    AddDetails(result, "application", applicationRounds);
    return result;
}

/// The compositor's processor time with no application, once hello_xr has quit, in percent of one
/// core, against a bare copy of the panel's picture at each of its vsyncs: with nothing changed,
/// showing the same picture again is all that is left to do.
BENCH_FIGURE(compositor_idle_cpu_percent, 2) {
    bench::CHelloXrSystem system;
    system.ToggleApplication();
    system.ToggleApplication();
    const bench::PictureRound_t round = MeasureRound(system.CompositorId());
    CPanelCopy copy(k_unPanelWidth, k_unPanelHeight);
    return {.flMeasured = round.CpuPercent(),
            .flFloor = copy.MeasureCpuPercent(k_roundLength, k_unPanelVsyncsPerSecond),
            .pchUnit = "%",
            .details = {{"compositor_idle_pictures_per_second", round.PicturesPerSecond()}}};
}

/// The compositor's resident memory with hello_xr, and once it has quit. Beside it, how much of it
/// is the code of the software GPU's shader compiler, which a hardware GPU's driver has too.
BENCH_FIGURE(compositor_rss_mb, 150) {
    bench::CHelloXrSystem system;
    system.ToggleApplication();
    os::SleepFor(k_roundLength);
    const double flWithApplication = bench::GetResidentBytes(system.CompositorId());
    const double flShaderCompiler = bench::GetResidentBytesOfFile(system.CompositorId(), "libLLVM");
    system.ToggleApplication();
    os::SleepFor(k_roundLength);
    return {.flMeasured = flWithApplication / k_flBytesPerMegabyte,
            .pchUnit = "MB",
            .details = {
                {"compositor_idle_rss_mb",
                 bench::GetResidentBytes(system.CompositorId()) / k_flBytesPerMegabyte},
                {"compositor_rss_shader_compiler_mb", flShaderCompiler / k_flBytesPerMegabyte}}};
}
