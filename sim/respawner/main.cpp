// respawner start TEXT DELAY_MS PID WORKING_FOLDER PROGRAM [ARGUMENT...]
//
// Waits until the process PID has ended, then starts PROGRAM with its arguments in WORKING_FOLDER.
// TEXT is what the real program would show while it waits; DELAY_MS how long it waits at least.
// Its command line goes to its log first, as it arrived, so that a test can read it.

#include "os/clock.h"
#include "os/process.h"
#include "vrcore/log.h"
#include "vrcore/process.h"
#include "vrcore/processlog.h"
#include "vrcore/strings.h"

#include <chrono>
#include <string>
#include <vector>

namespace {

constexpr int64_t k_nLogSizeLimit = 64 * 1024;

/// How long it waits for the old process before it starts the new one anyway.
constexpr auto k_exitPatience = std::chrono::seconds(60);

struct Request_t {
    std::string sText;
    uint32_t unDelayMs = 0;
    uint32_t unProcessId = 0;
    std::string sWorkingFolder;
    std::vector<std::string> program; ///< The program and its arguments.
};

std::optional<Request_t> ParseRequest(const std::vector<std::string>& arguments) {
    if (arguments.size() < 7 || arguments[1] != "start")
        return std::nullopt;
    Request_t request{.sText = arguments[2],
                      .sWorkingFolder = arguments[5],
                      .program = {arguments.begin() + 6, arguments.end()}};
    try {
        request.unDelayMs = static_cast<uint32_t>(std::stoul(arguments[3]));
        request.unProcessId = static_cast<uint32_t>(std::stoul(arguments[4]));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return request;
}

void WaitForProcessEnd(uint32_t unProcessId) {
    auto process = os::CProcess::Open(unProcessId);
    if (!process)
        return; // It has gone already.
    if (!process->WaitForExit(os::CDeadline(k_exitPatience)))
        LogInfo("Process %u is still running; starting anyway\n", unProcessId);
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv, argv + argc);
    GetProcessLog()->Init(true, "respawner", nullptr, false, k_nLogSizeLimit);
    LogInfo("argv: %s\n", JoinStrings(arguments, " ").c_str());

    const std::optional<Request_t> request = ParseRequest(arguments);
    if (!request) {
        LogInfo("Usage: respawner start TEXT DELAY_MS PID WORKING_FOLDER PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    WaitForProcessEnd(request->unProcessId);
    os::SleepFor(std::chrono::milliseconds(request->unDelayMs));

    std::string sError;
    if (!CreateProcessFromArgv(request->sWorkingFolder, request->program, nullptr, &sError)) {
        LogInfo("Failed to start %s: %s\n", request->program[0].c_str(), sError.c_str());
        return 1;
    }
    LogInfo("Started %s\n", request->program[0].c_str());
    return 0;
}
