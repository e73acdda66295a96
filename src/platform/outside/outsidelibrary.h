#pragma once

#include "os/library.h"

/// Someone else's library by its file name: the copy that the process has loaded already, else the
/// one in this module's folder.
std::optional<os::CLibrary> LoadOutsideLibrary(const std::string& sFileName);

/// A library of the system or of a graphics driver by its file name: the copy that the process has
/// loaded already, else the one that the dynamic loader finds on its search path.
std::optional<os::CLibrary> LoadSystemLibrary(const std::string& sFileName);
