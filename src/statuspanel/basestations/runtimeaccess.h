#pragma once

#include "tandril/drivermanager.h"
#include "tandril/propertyaccessor.h"

// The runtime's interfaces that the base-station code writes device properties and reads paths
// through; each is null while there is no connection.

vr::IVRProperties* GetRuntimeProperties();
vr::IVRPaths* GetRuntimePaths();
vr::IVRDriverManager* GetRuntimeDriverManager();

/// Loads the firmware manifest of the enabled drivers once the runtime can be asked; the records
/// and the update rules read it.
void LoadFirmwareManifest();
