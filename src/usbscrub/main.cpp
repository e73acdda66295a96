// usbscrub: one machine-wide repair per run, for the status app, the web helper and the streaming
// driver. They read its exit code, or the result file that it writes into the log folder.

#include "usbscrub/apilayerstate.h"
#include "usbscrub/usbdevices.h"
#include "vrcommon/appcontainer/appcontaineraccess.h"
#include "vrcommon/linkdongle/networkdriverkeys.h"
#include "vrcommon/openxr/openxrregistration.h"
#include "vrcore/files.h"
#include "vrcore/maintenanceresult.h"
#include "vrcore/openxrregistry.h"
#include "vrcore/paths.h"
#include "vrcore/processlog.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace {

// Handlers report failure with this value and main returns it. An exit status keeps just the low
// eight bits, so a caller reads 255 there, while the result file holds "-1" in full.
constexpr int k_nFailure = -1;
constexpr int64_t k_nLogSizeLimit = 131072;

using Arguments = std::span<const std::string>;
using CommandFunction = int (*)(Arguments arguments);

int ShowDevices(Arguments) {
    return ListOrRemoveUsbDevices(false);
}

// The result is the number of devices still listed after removal, not the number removed. One
// round is enough when the listing gives 0, or -1 for an unreadable device folder; otherwise a
// second round runs. With 3 listed after the first round and 1 after the second, the command
// returns 1.
int RemoveDevices(Arguments) {
    ListOrRemoveUsbDevices(true);
    const int nLeft = ListOrRemoveUsbDevices(false);
    if (nLeft <= 0)
        return nLeft;
    ListOrRemoveUsbDevices(true);
    return ListOrRemoveUsbDevices(false);
}

int DisablePowerManagement(Arguments) {
    // Each entry is a label for the printout, a file in the device's sysfs folder and the value to
    // write there. The kernel never suspends a device whose control is "on", nor one whose delay
    // is negative.
    constexpr UsbPowerSetting_t k_settings[] = {
        {"enhanced power management", "power/control", "on"},
        {"selective suspend", "power/autosuspend_delay_ms", "-1"},
    };
    // Both settings are tried even if the first fails, and the minimum keeps an earlier -1:
    // results of -1 and then 0 give -1.
    int nResult = 0;
    for (const UsbPowerSetting_t& setting : k_settings)
        nResult = std::min(nResult, DisableUsbDeviceSetting(setting));
    return nResult;
}

int SetOpenXRRuntime(Arguments) {
    RegisterOpenXRAvailableRuntime();
    // An installation that is already active is reported as 1, so that callers can tell it from a
    // change just made, which gives 0.
    if (CheckActiveOpenXRRuntime() == EActiveOpenXRRuntime::ThisInstallation) {
        printf("Lumetra is already set as the active OpenXR runtime.\n");
        return 1;
    }
    if (!SetActiveOpenXRRuntime()) {
        printf("Unable to set Lumetra as the active OpenXR runtime.\n");
        return k_nFailure;
    }
    printf("Set Lumetra as the active OpenXR runtime.\n");
    return 0;
}

int SetOpenXRApiLayerState(Arguments arguments) {
    // The layer name comes first and the state second; further arguments are ignored.
    if (arguments.size() < 2) {
        printf("please provide an api layer name and new state.\n");
        return k_nFailure;
    }
    const std::string& sState = arguments[1];
    // After this test the state is one of two words, so the comparison with "on" below can take
    // everything else as "off".
    if (sState != "on" && sState != "off") {
        printf("Invalid option provided for setting openxr api layer state. Use 'on' or "
               "'off'.\n");
        return k_nFailure;
    }
    if (!SetApiLayerState(arguments[0], sState == "on")) {
        printf("Unable to update openxr api layer state. Check lumetra logs for more details.\n");
        return k_nFailure;
    }
    printf("openxr api layer %s : %s\n", arguments[0].c_str(), sState.c_str());
    return 0;
}

/// App containers run as other users do: they get what the files allow everybody.
bool GrantOthers(const std::filesystem::path& path, bool bExecute) {
    std::error_code error;
    const bool bFolder = std::filesystem::is_directory(path, error);
    auto permissions = std::filesystem::perms::others_read;
    // A folder's execute bit is what lets others reach the entries in it, so folders get it even
    // when bExecute is false.
    if (bExecute || bFolder)
        permissions |= std::filesystem::perms::others_exec;
    // The bits are added to those present, so nobody loses access: a file of mode 0640 becomes
    // 0644, a folder of 0750 becomes 0755. This call also sets the error code anew, so the result
    // speaks for the change alone.
    std::filesystem::permissions(path, permissions, std::filesystem::perm_options::add, error);
    if (error)
        printf("SetNamedSecurityInfo Error %d\n", error.value());
    return !error;
}

// The entry's own path is granted first, with its execute flag. What lies below it gets read
// access, plus the execute bit for folders, and the walk ends at the first path that cannot be
// changed.
bool GrantAppContainerAccess(const AppContainerAccessEntry_t& entry) {
    bool bGranted = GrantOthers(entry.sPath, entry.bExecute);
    if (bGranted && entry.eInheritance != EAccessInheritance::None) {
        std::error_code error;
        for (std::filesystem::recursive_directory_iterator it(entry.sPath, error), end;
             bGranted && !error && it != end; it.increment(error)) {
            const bool bFolder = it->is_directory(error);
            if (bFolder || entry.eInheritance == EAccessInheritance::FoldersAndFiles)
                bGranted = GrantOthers(it->path(), false);
        }
        // A walk that fails jumps to the end iterator and leaves the loop as a finished one does;
        // the error code tells the two apart.
        bGranted &= !error;
    }
    LogInfo(bGranted ? "Added SID to %s" : "Failed to set SID on %s\n", entry.sPath.c_str());
    return bGranted;
}

// The first entry that fails ends the run; entries granted before it stay granted.
int EnableAppContainers(Arguments) {
    for (const AppContainerAccessEntry_t& entry : GetAppContainerAccessList()) {
        if (!GrantAppContainerAccess(entry))
            return k_nFailure;
    }
    return 0;
}

int FixTethraDriverRegistry(Arguments) {
    const std::vector<std::string> keys = FindNetworkDriverKeysToFix();
    if (keys.empty()) {
        printf("No keys to update.");
        return 0;
    }
    // One failed key does not hold back the others; 1 says that at least one could not be written.
    int nResult = 0;
    for (const std::string& sKey : keys) {
        if (WriteCoreAmsduValue(sKey)) {
            printf("Fixed a key.\n");
        } else {
            printf("Failed to set a tethra device registry key.\n");
            nResult = 1;
        }
    }
    return nResult;
}

// One handler under all the words that call it. What the handler returns becomes the exit code and
// the content of the result file.
struct Command_t {
    std::vector<const char*> words;
    CommandFunction pfnRun;
};

const Command_t k_commands[] = {
    {{"show", "-show"}, ShowDevices},
    {{"remove", "-remove"}, RemoveDevices},
    {{"disablepowermanagement", "disableenhancedpowermanagement", "-disableepm"},
     DisablePowerManagement},
    {{"setopenxrruntime"}, SetOpenXRRuntime},
    {{"setopenxrapilayerstate"}, SetOpenXRApiLayerState},
    {{"enableappcontainers"}, EnableAppContainers},
    {{"fixtethradriverregistry"}, FixTethraDriverRegistry},
};

constexpr const char k_pchHelp[] =
    "Commands:\n"
    "  remove\t\t\t\t\t\t\t\t\t\t\t - Removes Lumetra associated USB devices.\n"
    "  show\t\t\t\t\t\t\t\t\t\t\t\t - Shows Lumetra associated USB devices.\n"
    "  disableenhancedpowermanagement\t\t\t\t\t - Disables Windows Enhanced Power Management "
    "and Selective Suspend on Lumetra associated USB devices.\n"
    "  setopenxrruntime\t\t\t\t\t\t\t\t\t - Sets the runtime that this command is part of as "
    "the current OpenXR runtime.\n"
    "  setopenxrapilayerstate  {api layer name} {on/off} - Sets the openxr api layer state (on: "
    "enable layer, off: disable layer).\n"
    "  enableappcontainers\t\t\t\t\t\t\t\t - Sets permissions to allow app containers to use the "
    "runtime.\n";

// Words must match whole and in case: "-show" runs ShowDevices, while "Show" matches nothing, runs
// nothing and gives 0. Comparing with a std::string compares the characters, not the pointers in
// the table.
int RunCommand(const std::string& sCommand, Arguments arguments) {
    for (const Command_t& command : k_commands) {
        if (std::ranges::find(command.words, sCommand) != command.words.end())
            return command.pfnRun(arguments);
    }
    return 0;
}

// Writes the bare number without a line end, replacing what the file held. An empty path means
// that no file is wanted.
void WriteResultFile(const std::string& sPath, int nResult) {
    if (sPath.empty())
        return;
    if (FILE* pFile = fopen(sPath.c_str(), "w")) {
        fprintf(pFile, "%d", nResult);
        fclose(pFile);
    }
}

} // namespace

int main(int argc, char** argv) {
    GetProcessLog()->SetOwnsTerminal(true);
    // The program's own name is skipped; the minimum keeps the range valid even when argc is 0.
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    const std::string sCommand = arguments.empty() ? "" : arguments[0];
    const std::string sResultFile = GetMaintenanceResultPath();
    // The result of an earlier run goes before the work starts, so a reader cannot take it for
    // this one's. Printing the help leaves no result file.
    if (!sResultFile.empty())
        DeleteFileForce(sResultFile);
    if (sCommand.empty()) {
        printf("%s", k_pchHelp);
        return 0;
    }

    GetProcessLog()->Init(true, nullptr, nullptr, true, k_nLogSizeLimit);
    printf("executing command: %s\n", sCommand.c_str());
    // The command is not empty here, so there is at least one argument and dropping the first is
    // valid.
    const int nResult = RunCommand(sCommand, Arguments(arguments).subspan(1));
    fflush(stdout);
    GetProcessLog()->Shutdown();
    // Written last, after the log is shut down: once the file is there, the command has ended.
    WriteResultFile(sResultFile, nResult);
    return nResult;
}
