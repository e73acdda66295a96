#pragma once

#include "support/childprocess.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace support {

/// The most that the process has held in its memory since it started, in KiB ("VmHWM").
inline uint64_t PeakResidentKiB(uint32_t unProcessId) {
    std::ifstream status("/proc/" + std::to_string(unProcessId) + "/status");
    for (std::string sLine; std::getline(status, sLine);) {
        if (sLine.starts_with("VmHWM:"))
            return std::stoull(sLine.substr(6));
    }
    ADD_FAILURE() << "no peak for process " << unProcessId;
    return 0;
}

/// A program that ran to its end, for a tool whose memory is to be held to its own.
struct MeasuredRun_t {
    std::string sOutput;
    /// Nothing when it did not end before the deadline.
    std::optional<int> nExitCode;
    /// The most that it held in its memory, in KiB; 0 when it did not end.
    uint64_t ulPeakResidentKiB = 0;
};

/// Runs a program as StartProgram does, to its end, and learns how much memory it held, which
/// nobody can read of a process that has ended but the one that waits for it.
MeasuredRun_t RunMeasured(const Arguments& arguments, os::CDeadline deadline = k_patience);

} // namespace support
