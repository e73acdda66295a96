/*
 * Builds the paths of the programs in the runtime's bin folder for this platform and spawns them
 * detached, so the caller learns only whether the process could be created.
 */
#include "appcore/core/systemprograms.h"

#include "os/names.h"
#include "vrcore/environment.h"
#include "vrcore/pathregistry.h"
#include "vrcore/paths.h"

std::string GetSystemProgramPath(std::string_view svName) {
    return JoinPath4(GetRuntimeInstallPath(), "bin", os::k_pchPlatformName, svName);
}

bool StartSystemProgram(const char* pchTitle, os::SpawnOptions_t options, ELogLevel eFailureLevel) {
    // The first argument doubles as the program to run, so the list must hold at least one.
    const std::string& sProgram = options.arguments.front();
    options.sWorkingFolder = StripFilename(sProgram);
    options.bDetached = true;

    const auto process = os::CProcess::Spawn(options);
    if (process) {
        LogInfo("Started %s with pid %u\n", sProgram.c_str(), process->Id());
    } else {
        LogWithLevel(eFailureLevel, "Failed to start %s from %s because %s\n", pchTitle,
                     sProgram.c_str(), GetSystemErrorString(process.Error().Code()).c_str());
    }
    return static_cast<bool>(process);
}
