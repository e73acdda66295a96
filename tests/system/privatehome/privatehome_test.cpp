#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace {

constexpr const char* k_pchParentsHome = "LUMETRA_TEST_PARENTS_HOME";

// The framework starts a death test's child as this program anew, and the child runs the test
// from its start up to the statement under test, with which it ends: a private home of its own
// would stay behind on the machine. The parent's home reaches the child in the environment.
TEST(PrivateHome, ADeathTestsChildLivesInItsParentsHome) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv(k_pchParentsHome, std::getenv("HOME"), 0);
    EXPECT_EXIT(
        std::_Exit(std::string_view(std::getenv("HOME")) == std::getenv(k_pchParentsHome) ? 0 : 1),
        testing::ExitedWithCode(0), "");
    unsetenv(k_pchParentsHome);
}

} // namespace
