#pragma once

#include <string>

/// What a run of the maintenance tool gave: 0 when it ran and succeeded, -2 when it could not be
/// started, the person declined, it failed, or (with output asked for) its log was empty.
struct MaintenanceToolRun_t {
    int nResult;
    std::string sOutput; ///< The tool's log, when asked for.
};

/// Runs the runtime's maintenance tool ("usbscrub" in its program folder) with one command word,
/// with the administrator's rights once a person confirmed, and waits for it. With bWantOutput,
/// the text of the result file that it left in the log folder.
MaintenanceToolRun_t RunMaintenanceTool(const std::string& sCommand, bool bWantOutput);
