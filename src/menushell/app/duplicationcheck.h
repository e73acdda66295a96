#pragma once

#include <cstdint>

/// The work of a process started with "-duplication_gpu_check", under the GPU choice in DRI_PRIME:
/// counts the monitors of the X display whose pixels it can read through shared memory, and writes
/// the count to standard output as 4 bytes in the machine's order. 0 on success, -1 when the count
/// could not be written.
int RunDuplicationCheck();

/// -1 when a GPU cannot run a device, or there is no display or no shared-memory images; 0
/// without a GPU.
int32_t MeasureDuplication();
