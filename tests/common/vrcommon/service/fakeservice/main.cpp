// A service that behaves as its first argument says, and writes its arguments to $ARGUMENTS_FILE
// when that is set.

#include "os/clock.h"
#include "outside/servicemanager.h"
#include "vrcommon/service/servicecontrol.h"

#include <csignal>
#include <fstream>
#include <span>

using namespace std::chrono_literals;
using enum EServiceRunState;

namespace {

void Report(const ServiceStatus_t& status) {
    if (!(*OpenServiceManager())->ReportStatus(k_szHelperServiceName, status))
        std::exit(1);
}

} // namespace

int main(int argc, char** argv) {
    sigset_t stopRequest;
    sigemptyset(&stopRequest);
    sigaddset(&stopRequest, SIGTERM);
    sigprocmask(SIG_BLOCK, &stopRequest, nullptr);

    // A test that does not look at the arguments sets no file for them.
    if (const char* pchArgumentsFile = std::getenv("ARGUMENTS_FILE")) {
        for (const char* pchArgument : std::span(argv, argc).subspan(1))
            std::ofstream(pchArgumentsFile, std::ios::app) << '[' << pchArgument << ']';
    }

    const std::string_view svBehaviour = argv[1];
    if (svBehaviour == "crashes")
        return 1;
    if (svBehaviour == "refuses") {
        Report({.unExitCode = k_unServiceSpecificError, .unServiceExitCode = 163});
        return 0;
    }
    Report({.eState = svBehaviour == "stalls" ? StartPending : Running, .unWaitHintMs = 50});

    int nSignal = 0;
    sigwait(&stopRequest, &nSignal);
    if (svBehaviour == "hangs" || svBehaviour == "shared") {
        Report({.eState = StopPending,
                .unWaitHintMs = 50,
                .bRunsInSystemProcess = svBehaviour == "shared"});
        pause();
    }
    if (svBehaviour == "lingers") {
        // Longer than one wait hint, with progress all the way.
        for (uint32_t unCheckPoint = 1; unCheckPoint <= 25; ++unCheckPoint) {
            Report({.eState = StopPending, .unCheckPoint = unCheckPoint, .unWaitHintMs = 2000});
            os::SleepFor(100ms);
        }
    }
    Report({.eState = Stopped});
}
