#include "support/childprocess.h"
#include "support/crashguard.h"
#include "support/privatefolders.h"
#include "support/sanitizerreports.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <optional>
#include <string_view>

namespace {

/// A death test's child, which the test framework starts as the same program anew, ends with the
/// statement under test, so that a private home of its own would stay behind; it lives in its
/// parent's, whose HOME it inherits.
bool IsDeathTestChild(int argc, char** argv) {
    return std::any_of(argv + 1, argv + argc, [](const char* pchArgument) {
        return std::string_view(pchArgument).starts_with("--gtest_internal_run_death_test");
    });
}

} // namespace

int main(int argc, char** argv) {
    // A child may use EXPECT and ASSERT too: a failure shows in its exit code.
    if (const auto nCode = support::RunChildIfAsked(argc, argv))
        return *nCode != 0 ? *nCode : testing::UnitTest::GetInstance()->Failed();
    std::optional<support::CPrivateHome> home;
    if (!IsDeathTestChild(argc, argv))
        home.emplace();
    support::KillDescendantsOnCrash();
    testing::InitGoogleMock(&argc, argv);
    support::CSanitizerReportListener::InstallIfSanitized();
    return RUN_ALL_TESTS();
}
