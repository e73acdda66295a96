#pragma once

#include "runsystem/runoptions.h"

#include <optional>
#include <string>

/// What keeps a system from running here for these options, as one line that says what to do:
/// a folder that cannot be written, a display that cannot be opened, or no Vulkan device.
/// Nothing when it can run.
std::optional<std::string> FindMachineProblem(const RunOptions_t& options);
