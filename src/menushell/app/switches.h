#pragma once

#include <string_view>

// The dashboard's command-line switches. Each is found anywhere in the arguments.

/// Only measures how many monitors this process could capture, and writes that to standard output.
inline constexpr std::string_view k_svDuplicationGpuCheck = "-duplication_gpu_check";
/// Given by a restart after a better GPU preference was stored: no measuring, and running beside
/// the process that started it.
inline constexpr std::string_view k_svSkipDuplicationGpuCheck = "-skip_duplication_gpu_check";
