#pragma once

#include <optional>
#include <string>
#include <vector>

namespace support {

/// Why a test cannot run on this machine: the programs that are not on PATH, each named with its
/// package. The programs of scripts/packages-ci.txt would displace those of a user's
/// desktop, so only CI installs them, and the tests that need one skip where it is missing.
/// Nothing when every program is there. Throws for a program that the list does not name.
///
/// Its first words are how CTest (cmake/targets.cmake) and scripts/test tell such a skip.
std::optional<std::string> FindMissingProgram(const std::vector<std::string>& programs);

} // namespace support

/// Skips the test, before it starts anything, for the reason given, if there is one: in SetUp,
/// in the test's body, or in a helper that the body calls through ASSERT_NO_FATAL_FAILURE.
#define SKIP_FOR(whyNot)                                                                           \
    do {                                                                                           \
        if (const std::optional<std::string> sWhyNot = (whyNot))                                   \
            GTEST_SKIP() << *sWhyNot;                                                              \
    } while (false)
