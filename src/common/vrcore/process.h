#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Other programs. Their names may be spelled as on Windows (see os/names.h). For control over a
// child's environment, streams and exit, use os::CProcess.

/// Starts a program that lives on by itself, with none of the caller's streams. Each argument
/// arrives exactly as given, so add no quotes. An empty working folder is the program's own.
bool SpawnProcess(const std::string& sExecutable, const std::vector<std::string>& arguments,
                  const std::string& sWorkingFolder = {}, uint32_t* punProcessId = nullptr,
                  std::string* psError = nullptr);

/// The arguments are split by SplitArguments.
bool SpawnProcessWithArgString(const std::string& sExecutable, std::string_view svArguments,
                               const std::string& sWorkingFolder = {},
                               uint32_t* punProcessId = nullptr, std::string* psError = nullptr);

/// The program is the first argument, and an empty working folder is the caller's.
bool CreateProcessFromArgv(const std::string& sWorkingFolder, std::vector<std::string> arguments,
                           uint32_t* punProcessId = nullptr, std::string* psError = nullptr);

/// Runs a command line, split by SplitArguments, to its end and collects both of its output
/// streams. Returns its exit code, or 2 and an error text when it could not be run.
uint32_t GetCommandOutput(std::string_view svCommandLine, std::string* psOutput,
                          std::string* psError = nullptr);

/// Opens a file or URL with the desktop's program for it.
bool ShellOpen(const std::string& sFileOrUrl);

uint32_t ProcessGetCurrentId();

/// 0 when there is no such process.
uint32_t GetParentProcessId(uint32_t unProcessId);

bool IsProcessRunning(uint32_t unProcessId);
bool TerminateProcessById(uint32_t unProcessId);

/// These two see the other processes of this running system only.
bool IsProcessRunningByName(std::string_view svName, bool bCaseSensitive = false);

/// True when at least one was terminated.
bool TerminateProcessesByName(std::string_view svName);

enum EProcessPriorityClass : int32_t {
    ProcessPriorityClass_Idle = 0,
    ProcessPriorityClass_BelowNormal = 1,
    ProcessPriorityClass_Normal = 2,
    ProcessPriorityClass_High = 3,
    ProcessPriorityClass_Realtime = 4,
};

/// Applies to all of the process's threads. A class that the system does not grant this user is
/// logged and is no failure.
bool SetProcessPriorityClass(uint32_t unProcessId, EProcessPriorityClass eClass);

/// Keeps the kernel from delaying wake-ups to save power. Call it before starting threads.
bool DisableTimerResolutionThrottling();
