#include "support/figure.h"
#include "support/headset/headsetpicture.h"
#include "support/helloxr.h"
#include "support/processes.h"

#include <optional>
#include <string>

using namespace support;
using namespace std::chrono_literals;

namespace {

constexpr int k_nRounds = 3;
constexpr os::Duration k_roundLength = 4s;
constexpr double k_flBytesPerMegabyte = 1024.0 * 1024.0;

/// The compositor's processor time over one round, all of its threads, the software GPU's with
/// them, since they are what it costs the machine; and the pictures that the panel received.
struct Round_t {
    double flProcessorSeconds;
    double flPictures;

    double MsPerPicture() const { return flProcessorSeconds * 1e3 / flPictures; }
};

Round_t MeasureRound(uint32_t unCompositorId) {
    const auto Pictures = [] {
        std::optional<HeadsetPicture_t> picture = GetHeadsetPicture();
        if (!picture)
            throw std::runtime_error("The headset shows nothing");
        return static_cast<double>(picture->ulNumber);
    };
    const double flFirst = Pictures();
    const double flBefore = bench::GetProcessorSeconds(unCompositorId);
    os::SleepFor(k_roundLength);
    const Round_t round{bench::GetProcessorSeconds(unCompositorId) - flBefore,
                        Pictures() - flFirst};
    if (round.flPictures == 0)
        throw std::runtime_error("The compositor presented nothing");
    return round;
}

double Median(const std::vector<Round_t>& rounds, double (*pValue)(const Round_t&)) {
    std::vector<double> values;
    for (const Round_t& round : rounds)
        values.push_back(pValue(round));
    return bench::Percentile(values, 0.5);
}

double Seconds(os::Duration duration) {
    return std::chrono::duration<double>(duration).count();
}

/// The details of the rounds of one kind, "home_..." and "application_...".
void AddDetails(bench::Measurement_t& result, const std::string& sKind,
                const std::vector<Round_t>& rounds) {
    result.details.push_back({sKind + "_pictures_per_second", Median(rounds, [](const Round_t& r) {
                                  return r.flPictures / Seconds(k_roundLength);
                              })});
    result.details.push_back(
        {sKind + "_compositor_cpu_percent", Median(rounds, [](const Round_t& r) {
             return 100 * r.flProcessorSeconds / Seconds(k_roundLength);
         })});
}

} // namespace

/// The compositor's processor time per picture with no application, once one has quit, against
/// the same with hello_xr. The rounds take turns: hello_xr starts again for each of its own.
BENCH_FIGURE(home_vs_application_picture, 1) {
    bench::CHelloXrSystem system;
    std::vector<Round_t> applicationRounds, homeRounds;
    for (int nRound = 0; nRound < k_nRounds; ++nRound) {
        for (std::vector<Round_t>* pRounds : {&applicationRounds, &homeRounds}) {
            system.ToggleApplication();
            pRounds->push_back(MeasureRound(system.CompositorId()));
        }
    }
    const auto MsPerPicture = [](const Round_t& round) { return round.MsPerPicture(); };
    bench::Measurement_t result{.flMeasured = Median(homeRounds, MsPerPicture),
                                .flFloor = Median(applicationRounds, MsPerPicture),
                                .pchUnit = "ms"};
    AddDetails(result, "home", homeRounds);
    AddDetails(result, "application", applicationRounds);
    return result;
}

/// The compositor's processor time with no application, once hello_xr has quit, in percent of one
/// core.
BENCH_FIGURE(compositor_idle_cpu_percent, 100) {
    bench::CHelloXrSystem system;
    system.ToggleApplication();
    system.ToggleApplication();
    const Round_t round = MeasureRound(system.CompositorId());
    return {.flMeasured = 100 * round.flProcessorSeconds / Seconds(k_roundLength),
            .pchUnit = "%",
            .details = {{"compositor_idle_pictures_per_second",
                         round.flPictures / Seconds(k_roundLength)}}};
}

/// The compositor's resident memory with hello_xr, and once it has quit.
BENCH_FIGURE(compositor_rss_mb, 256) {
    bench::CHelloXrSystem system;
    system.ToggleApplication();
    os::SleepFor(k_roundLength);
    const double flWithApplication = bench::GetResidentBytes(system.CompositorId());
    system.ToggleApplication();
    os::SleepFor(k_roundLength);
    return {.flMeasured = flWithApplication / k_flBytesPerMegabyte,
            .pchUnit = "MB",
            .details = {{"compositor_idle_rss_mb",
                         bench::GetResidentBytes(system.CompositorId()) / k_flBytesPerMegabyte}}};
}
