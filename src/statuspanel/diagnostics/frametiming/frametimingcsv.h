#pragma once

#include "tandril/frametiming.h"

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

/// The machine as the last lines of a frame-timing file describe it.
struct FrameTimingSystemInfo_t {
    std::string sOsName;
    std::string sGpuName;
    std::string sCpuName;
    uint32_t unProcessorCount = 0;
    uint32_t unOsMajor = 0;
    uint32_t unOsMinor = 0;
    uint32_t unOsServicePack = 0;
};

/// The machine as it is now.
FrameTimingSystemInfo_t ReadFrameTimingSystemInfo();

/// A header of 22 columns, one row per frame in the order given, then the machine's description
/// in two lines of 23 fields. Numbers are written as in the C locale, whatever the process's
/// locale; commas and line breaks in the machine's names become blanks, so that each stays one
/// field. False when the file could not be written to its end.
bool WriteFrameTimingCsv(std::FILE* pFile, std::span<const vr::FrameTiming_t> frames,
                         const FrameTimingSystemInfo_t& system);
