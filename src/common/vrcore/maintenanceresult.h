#pragma once

#include <string>

/// The result file of the maintenance tool, "usbscrub.log" in the log folder: the tool writes it
/// and the programs that run the tool read it. Empty when there is no log folder.
std::string GetMaintenanceResultPath();
