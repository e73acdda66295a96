#pragma once

#include <string>

// A compositor that knows no earlier speed of its GPU measures twenty times, and each run has
// settings of its own. So the results are carried from run to run in the build folder.

/// Before the server starts.
void RestoreGpuSpeed();

/// After it has ended.
void KeepGpuSpeed();

/// Both, between two settings files: the target keeps its other sections and the user's keys of
/// the section, and one that is no JSON object is kept aside first.
void CopyGpuSpeed(const std::string& sFrom, const std::string& sTo);
