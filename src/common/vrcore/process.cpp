/*
 * Starts, finds, kills and tunes other processes through the os layer, turning its results into
 * plain bools, ids and error texts. The two SpawnProcess functions build an argument list for
 * CreateProcessFromArgv, which starts a detached child, while GetCommandOutput reads its child
 * through a pipe and waits for it. Both routes go through Spawn, so the program name is resolved
 * in one place. No state is kept between calls.
 */
#include "vrcore/process.h"

#include "os/files.h"
#include "os/names.h"
#include "os/process.h"
#include "os/system.h"
#include "os/thread.h"
#include "vrcore/assert.h"
#include "vrcore/commandline.h"
#include "vrcore/environment.h"
#include "vrcore/files.h"
#include "vrcore/paths.h"
#include "vrcore/strings.h"

#include <array>

namespace {

constexpr uint32_t k_unCommandNotRun = 2;

void SetError(std::string* psError, std::string sError) {
    if (psError)
        *psError = std::move(sError);
}

/// A bare name is left for the search in PATH. A relative path is fixed now, because the child
/// changes its working folder before it looks for the program.
std::string ResolveProgram(std::string_view svProgram) {
    // One pair of enclosing quotes is dropped. The size check keeps a lone quote character, which
    // both starts and ends with a quote, as it is.
    if (svProgram.size() >= 2 && svProgram.starts_with('"') && svProgram.ends_with('"'))
        svProgram = svProgram.substr(1, svProgram.size() - 2);

    const std::string sPath = os::ResolvePlatformPath(svProgram);
    // GetFileName returns the whole path when there is no separator, so equality marks a bare
    // name. With /home/u as the working folder, "bin/tool" is joined to it, while "tool" and
    // "/bin/tool" stay.
    const bool bRelative = !IsAbsolutePath(sPath) && GetFileName(sPath) != sPath;
    return bRelative ? JoinPath(GetWorkingDirectory(), sPath) : sPath;
}

os::CResult<os::CProcess> Spawn(os::SpawnOptions_t options) {
    if (!options.arguments.empty())
        options.arguments.front() = ResolveProgram(options.arguments.front());
    return os::CProcess::Spawn(options);
}

std::vector<uint32_t> FindByName(std::string_view svName, bool bCaseSensitive) {
    if (svName.empty())
        return {};
    return os::FindProcessesByName(os::MapPlatformName(svName), bCaseSensitive);
}

} // namespace

bool SpawnProcess(const std::string& sExecutable, const std::vector<std::string>& arguments,
                  const std::string& sWorkingFolder, uint32_t* punProcessId, std::string* psError) {
    const std::string sProgram = ResolveProgram(sExecutable);
    // Taken from the resolved program, so "/opt/app/tool" gives "/opt/app". A bare name has no
    // known folder yet; the empty text then means the caller's folder in CreateProcessFromArgv.
    const std::string sProgramFolder = IsAbsolutePath(sProgram) ? StripFilename(sProgram) : "";

    std::vector<std::string> argv = {sProgram};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return CreateProcessFromArgv(sWorkingFolder.empty() ? sProgramFolder : sWorkingFolder,
                                 std::move(argv), punProcessId, psError);
}

bool SpawnProcessWithArgString(const std::string& sExecutable, std::string_view svArguments,
                               const std::string& sWorkingFolder, uint32_t* punProcessId,
                               std::string* psError) {
    return SpawnProcess(sExecutable, SplitArguments(svArguments), sWorkingFolder, punProcessId,
                        psError);
}

bool CreateProcessFromArgv(const std::string& sWorkingFolder, std::vector<std::string> arguments,
                           uint32_t* punProcessId, std::string* psError) {
    // Must be read before the list is moved into the options by the next statement; afterwards its
    // content is unspecified.
    const bool bHasProgram = !arguments.empty() && !arguments.front().empty();
    const auto process = Spawn({.arguments = std::move(arguments),
                                .sWorkingFolder = os::ResolvePlatformPath(sWorkingFolder),
                                .bDetached = true});
    if (punProcessId)
        *punProcessId = process ? process->Id() : 0;
    if (!process)
        SetError(psError,
                 bHasProgram ? GetSystemErrorString(process.Error().Code()) : "Invalid Arguments");
    return static_cast<bool>(process);
}

uint32_t GetCommandOutput(std::string_view svCommandLine, std::string* psOutput,
                          std::string* psError) {
    const auto fail = [&](const char* pchAction, os::CError error) {
        SetError(psError, FormatString("GetCommandOutput: %s failed: %d", pchAction, error.Code()));
        return k_unCommandNotRun;
    };

    auto pipe = os::CreatePipe();
    if (!pipe)
        return fail("CreatePipe", pipe.Error());
    // Both streams share one write end, so the text holds them mixed, in the order in which the
    // child wrote them.
    auto process = Spawn({.arguments = SplitArguments(svCommandLine),
                          .nOutput = pipe->writeEnd.Get(),
                          .nErrorOutput = pipe->writeEnd.Get()});
    if (!process)
        return fail("CreateProcess", process.Error());

    // A pipe reports its end when no write end is open any more. With this process's own copy
    // still open, ReadToEnd would wait forever.
    pipe->writeEnd.Close();
    auto sOutput = os::ReadToEnd(pipe->readEnd);
    if (!sOutput)
        return fail("ReadFile", sOutput.Error());
    if (psOutput)
        *psOutput = *std::move(sOutput);

    // The wait comes after the reading: a child that fills the pipe blocks until someone reads, so
    // waiting first could hang both.
    process->WaitForExit();
    const std::optional<int> nStatus = process->ExitStatus();
    return nStatus ? *nStatus : fail("GetExitCodeProcess", os::CError(ECHILD));
}

bool ShellOpen(const std::string& sFileOrUrl) {
    return !sFileOrUrl.empty() && os::OpenOnDesktop(sFileOrUrl);
}

uint32_t ProcessGetCurrentId() {
    return os::GetCurrentProcessId();
}

uint32_t GetParentProcessId(uint32_t unProcessId) {
    return os::GetParentProcessId(unProcessId);
}

bool IsProcessRunning(uint32_t unProcessId) {
    return os::IsProcessRunning(unProcessId);
}

bool TerminateProcessById(uint32_t unProcessId) {
    const auto process = os::CProcess::Open(unProcessId);
    return process && process->Signal(os::ESignal::Kill);
}

bool IsProcessRunningByName(std::string_view svName, bool bCaseSensitive) {
    return !FindByName(svName, bCaseSensitive).empty();
}

bool TerminateProcessesByName(std::string_view svName) {
    bool bTerminated = false;
    // The |= makes the call in each round, so a first success does not keep the remaining
    // processes from being terminated.
    for (const uint32_t unProcessId : FindByName(svName, false))
        bTerminated |= TerminateProcessById(unProcessId);
    return bTerminated;
}

bool SetProcessPriorityClass(uint32_t unProcessId, EProcessPriorityClass eClass) {
    // Indexed by the class, so the order must follow the enum: Normal (2) gives niceness 0 and
    // High (3) gives -10. A lower niceness gets more processor time.
    static constexpr std::array k_nicenessByClass = {19, 5, 0, -10, -20};
    if (eClass < ProcessPriorityClass_Idle || eClass > ProcessPriorityClass_Realtime) {
        VR_ASSERT_FAILED("Unknown priority class!\n");
        return false;
    }

    const os::CStatus status = os::SetProcessNiceness(unProcessId, k_nicenessByClass[eClass]);
    // Success leaves here, as do failures other than denied access. Lowering the niceness commonly
    // needs a privilege.
    if (!status.Error().IsAccessDenied())
        return static_cast<bool>(status);
    LogInfo("Process %u keeps its priority: this user may not give it class %d\n", unProcessId,
            eClass);
    return true;
}

bool DisableTimerResolutionThrottling() {
    const os::CStatus status = os::RequestExactTimers();
    if (status) {
        LogInfo("Succesfully turned IGNORE_TIMER_RESOLUTION throttling off.");
    } else {
        LogWithLevel(LogLevel_Error, "Failed to turn IGNORE_TIMER_RESOLUTION throttling off: %i.",
                     status.Error().Code());
    }
    return static_cast<bool>(status);
}
