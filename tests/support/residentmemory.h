#pragma once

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

} // namespace support
