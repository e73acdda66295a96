#pragma once

#include <cstdint>
#include <string_view>

namespace bench {

/// The processor seconds, user and system, that the process has spent so far.
/// Each throws once the process has gone.
double GetProcessorSeconds(uint32_t unProcessId);

/// The same, less the threads of a software GPU: their work is the GPU's, not the process's.
double GetProcessorSecondsOutsideGpu(uint32_t unProcessId);

/// The processor seconds of its thread of that name, once there is one.
double GetThreadProcessorSeconds(uint32_t unProcessId, std::string_view svThreadName);

/// Its resident memory, in bytes.
double GetResidentBytes(uint32_t unProcessId);

/// Its resident memory in the mappings of files whose names start with svFileName ("libLLVM").
double GetResidentBytesOfFile(uint32_t unProcessId, std::string_view svFileName);

/// The one process of this system that runs the program ("scenemixer"), once it runs.
uint32_t FindProgram(std::string_view sFileName);

} // namespace bench
