#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// The usage that "lumetra.vrstats" in the config folder has added up over all runs. Times are in
/// seconds since 1970. The file is one line of JSON: "0" the check, "1" to "5" the numbers in the
/// order of the members below.
struct PersistentStats_t {
    uint32_t unStartTime = 0;
    uint32_t unLastUpdateTime = 0;
    uint32_t unHeadsetActiveSeconds = 0;
    uint32_t unControllerActiveSeconds = 0;
    uint32_t unControllerPluggedSeconds = 0;
    std::string sCheck;

    /// The lower-case hexadecimal MD5 of the five numbers, each as 4 little-endian bytes.
    std::string ComputeCheck() const;
    /// Started, and not changed by anything else than this program.
    bool IsValid() const { return unStartTime != 0 && sCheck == ComputeCheck(); }
};

/// What one run of the runtime adds, in whole seconds.
struct RunSeconds_t {
    uint32_t unHeadsetActive = 0;
    uint32_t unControllerActive = 0;
    uint32_t unControllerPlugged = 0;
};

constexpr std::string_view k_svPersistentStatsFile = "lumetra.vrstats";

/// Reads the file in that folder, adds the run to it (starting anew when it is missing, damaged or
/// tampered with), and writes it back through a temporary file. Returns what now stands.
PersistentStats_t UpdatePersistentStats(const std::string& sConfigFolder, const RunSeconds_t& run,
                                        uint32_t unNow);
