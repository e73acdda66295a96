#pragma once

// A compositor that knows no earlier speed of its GPU measures twenty times, and each run has
// settings of its own. So the results are carried from run to run in the build folder.

/// Before the server starts.
void RestoreGpuSpeed();

/// After it has ended.
void KeepGpuSpeed();
