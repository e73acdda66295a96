#include "support/residentmemory.h"

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <iostream>

namespace support {
namespace {

constexpr std::string_view k_svPeakLine = "peak resident KiB: ";

} // namespace

/// Starts the program and waits for it, so that its usage is this process's to read. The program
/// goes with this process, should the test give up on it.
CHILD_PROCESS(MeasuredProgram) {
    std::vector<char*> argv;
    for (const std::string& sArgument : arguments)
        argv.push_back(const_cast<char*>(sArgument.c_str()));
    argv.push_back(nullptr);
    const pid_t nProgram = fork();
    if (nProgram == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int nStatus = 0;
    rusage usage{};
    if (nProgram < 0 || TEMP_FAILURE_RETRY(wait4(nProgram, &nStatus, 0, &usage)) != nProgram)
        return 127;
    std::cout << '\n' << k_svPeakLine << usage.ru_maxrss << '\n' << std::flush;
    return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
}

MeasuredRun_t RunMeasured(const Arguments& arguments, os::CDeadline deadline) {
    CChildProcess measuring = StartChild("MeasuredProgram", arguments);
    MeasuredRun_t run{.sOutput = measuring.ReadAll(deadline)};
    run.nExitCode = measuring.Wait(deadline);
    const size_t unPeak = run.sOutput.rfind("\n" + std::string(k_svPeakLine));
    if (!run.nExitCode || unPeak == std::string::npos)
        return run;
    run.ulPeakResidentKiB = std::stoull(run.sOutput.substr(unPeak + 1 + k_svPeakLine.size()));
    run.sOutput.resize(unPeak);
    return run;
}

} // namespace support
