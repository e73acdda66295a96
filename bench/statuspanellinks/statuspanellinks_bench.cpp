#include "os/clock.h"
#include "support/childprocess.h"
#include "support/figure.h"
#include "support/waitfor.h"

#include <stdexcept>
#include <string>

namespace {

constexpr int k_nRounds = 9;

double MillisecondsSince(int64_t nStart) {
    return double(os::GetTicks() - nStart) / 1e6;
}

} // namespace

// A link that another program opens: the second start of the status app hands it over and ends,
// and the running instance runs it. Beside it, the bare machine's start of a program that ends
// at once.
BENCH_FIGURE(statuspanel_second_start_to_command, 400) {
    folders.SetVariable("QT_QPA_PLATFORM", "offscreen");
    const std::string sProgram = support::RuntimePath("bin/linux64/statuspanel");
    support::CChildProcess first = support::StartProgram({sProgram, "-nokillprocess"});
    const std::string sLog = folders.LogPath("statuspanel.txt");
    const auto LogHolds = [&sLog](const std::string& sText) {
        return support::ReadFile(sLog).find(sText) != std::string::npos;
    };
    if (!support::WaitFor([&] { return LogHolds("[System] Second starts reach this instance"); }))
        throw std::runtime_error("The status app did not start");

    int nLink = 0;
    const bench::Measurement_t measurement = bench::CompareInTurns(
        [&] {
            const std::string sLink = "statuspanel://open/bench" + std::to_string(++nLink);
            const int64_t nStart = os::GetTicks();
            support::StartProgram({sProgram, sLink}).Wait();
            if (!support::WaitFor([&] { return LogHolds("Open URL " + sLink + "\n"); }))
                throw std::runtime_error("The link did not run");
            return MillisecondsSince(nStart);
        },
        [&] {
            const int64_t nStart = os::GetTicks();
            support::StartProgram({"/bin/true"}).Wait();
            return MillisecondsSince(nStart);
        },
        k_nRounds);
    first.Signal(os::ESignal::Terminate);
    first.Wait();
    return {measurement.flMeasured, measurement.flFloor, "ms"};
}
