/*
 * Places the tool's result file in the log folder, and avoids a bare relative name when that
 * folder is unknown.
 */
#include "vrcore/maintenanceresult.h"

#include "vrcore/pathregistry.h"
#include "vrcore/paths.h"

std::string GetMaintenanceResultPath() {
    const std::string sLogFolder = PathRegistry_GetLogPath();
    return sLogFolder.empty() ? sLogFolder : JoinPath(sLogFolder, "usbscrub.log");
}
