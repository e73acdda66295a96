#pragma once

#include "vrcore/desktopidentity.h"

#include <string>

/// Makes this user's desktop open "statuspanel://" links and ".vrmanifest" files with this
/// program, which, as a second start, hands them to the running instance, and "lumetra://" links
/// with the runtime's link handler beside it. Failures are logged.
void RegisterVRManifestFileType(const std::string& sProgram);

/// The MIME package that names ".vrmanifest" files "application/x-vrmanifest".
std::string MakeVRManifestMimePackage();

/// The desktop entry of the program for both kinds of link.
std::string MakeStatusPanelDesktopEntry(const std::string& sProgram);
