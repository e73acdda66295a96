#include "vrcore/elevation.h"

#include "os/process.h"
#include "vrcore/log.h"
#include "vrcore/strings.h"

#include <cerrno>

ElevatedExit_t RunElevatedAndWait(const std::string& sProgram,
                                  const std::vector<std::string>& arguments) {
    os::SpawnOptions_t options{.arguments = {"pkexec", sProgram}};
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    auto process = os::CProcess::Spawn(options);
    if (!process) {
        LogInfo("[System] Calling %s %s failed with error code %d\n", sProgram.c_str(),
                JoinStrings(arguments, " ").c_str(), process.Error().Code());
        return process.Error();
    }
    if (!process->WaitForExit() || !process->ExitStatus())
        return os::CError(ECHILD);
    return *process->ExitStatus();
}
