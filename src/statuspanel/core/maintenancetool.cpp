/*
 * Runs the maintenance tool elevated and folds each way it can fail into one result. When output
 * is wanted, the tool's result file is part of the test: a run that exits with 0 but leaves no
 * text counts as failed.
 */
#include "statuspanel/core/maintenancetool.h"

#include "os/names.h"
#include "vrcore/elevation.h"
#include "vrcore/files.h"
#include "vrcore/log.h"
#include "vrcore/maintenanceresult.h"
#include "vrcore/pathregistry.h"

namespace {

constexpr int k_nFailed = -2;

} // namespace

MaintenanceToolRun_t RunMaintenanceTool(const std::string& sCommand, bool bWantOutput) {
    const std::string sProgram =
        PathRegistry_GetRuntimePath() + "/" + os::MapPlatformName("bin\\win64\\usbscrub.exe");
    const std::string sLog = GetMaintenanceResultPath();
    // Removes the text of an earlier run, which could otherwise be read below as the output of
    // this one.
    if (bWantOutput)
        DeleteFileUTF8(sLog);
    const ElevatedExit_t exit = RunElevatedAndWait(sProgram, {sCommand});
    if (!exit || *exit != 0) {
        // A person who declined, a tool that is missing and one that failed are all a failure:
        // none of them did the repair.
        LogInfo("[System] Calling %s %s failed with error code %d\n", sProgram.c_str(),
                sCommand.c_str(), exit ? *exit : -1);
        return {k_nFailed, {}};
    }
    if (!bWantOutput)
        return {0, {}};
    // A file that can't be read becomes an empty string and so takes the same failure path as an
    // empty one.
    std::string sOutput = TryReadTextFile(sLog).value_or("");
    if (sOutput.empty()) {
        LogInfo("[System] Calling %s %s succeeded, but log file was empty\n", sProgram.c_str(),
                sCommand.c_str());
        return {k_nFailed, {}};
    }
    return {0, std::move(sOutput)};
}
