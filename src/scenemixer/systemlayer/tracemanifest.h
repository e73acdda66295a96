#pragma once

#include <string>

/// Puts the description of the system's trace events into the user's data folder, under
/// "lumetra/tracing", where trace viewers can find it. True when it is there and up to date.
bool EnsureEtwManifestInstalled();

/// Copies the template, with this program's path for each "%%SCENEMIXERPATH%%". A destination that
/// has that content already is left alone.
bool CopyManifestWithPath(const std::string& sTemplate, const std::string& sDestination);
