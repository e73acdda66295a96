#include "statuspanel/core/runonce.h"

#include "statuspanel/core/startupswitches.h"
#include "vrcore/log.h"
#include "vrcore/process.h"
#include "vrcore/registry.h"

namespace {
constexpr const char* k_pchKey = "HKEY_CURRENT_USER\\SOFTWARE\\Tandril";
constexpr const char* k_pchProgram = "RunOnceExecutable";
constexpr const char* k_pchArguments = "RunOnceExecutableArguments";
} // namespace

void StartRunOnceExecutable(const CStartupSwitches& switches) {
    if (switches.Has("-norunonce"))
        return;
    const std::optional<std::string> sProgram = RegistryGetString(k_pchKey, k_pchProgram);
    if (!sProgram)
        return;
    const std::string sArguments = RegistryGetString(k_pchKey, k_pchArguments).value_or("");
    const std::string sCommandLine = sArguments.empty() ? *sProgram : *sProgram + " " + sArguments;
    uint32_t unProcessId = 0;
    if (SpawnProcessWithArgString(*sProgram, sArguments, {}, &unProcessId))
        LogInfo("Started RunOnceExecutable %s as pid %u\n", sCommandLine.c_str(), unProcessId);
    else
        LogInfo("Failed to start RunOnceExecutable %s\n", sCommandLine.c_str());
    RegistryDeleteValue(k_pchKey, k_pchProgram);
    RegistryDeleteValue(k_pchKey, k_pchArguments);
}
