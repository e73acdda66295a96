#pragma once

#include "vrcommon/drivers/drivermanifest.h"

#include <span>

/// Lists, of the runtime's own drivers, only the folder of this name, and forces that driver.
inline constexpr char k_pchForceTestDriverVariable[] = "VR_FORCE_TEST_DRIVER";

/// The drivers in the runtime's folder, then the external ones, then the one that the operating
/// system has registered. Of two with the same name or directory the first stays.
std::vector<CDriverManifest> DiscoverDrivers(const std::string& sRuntimePath,
                                             std::span<const std::string> externalFolders);
