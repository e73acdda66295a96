#include "support/childprocess.h"
#include "support/privatefolders.h"
#include "support/sanitizerreports.h"

#include "os/slowdown.h"

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>

#include <unistd.h>

#include <thread>
#include <vector>

namespace support {
namespace {

using testing::HasSubstr;

constexpr bool k_bSanitized = os::k_nBuildSlowdown > 1;

CHILD_PROCESS(Clean) {
    std::vector<int> values(4);
    return values.back();
}

/// Does what this build's sanitizer reports: a read past a block's end, or a race.
CHILD_PROCESS(Faulty) {
#if defined(LUMETRA_THREAD_SANITIZER)
    static int s_nUnguarded = 0;
    std::thread first([] { ++s_nUnguarded; });
    std::thread second([] { ++s_nUnguarded; });
    first.join();
    second.join();
    return 0;
#else
    std::vector<int> values(4);
    volatile int* pValues = values.data();
    return pValues[values.size()];
#endif
}

/// Writes what the leak checker writes when a thread ends while it stops the process's threads,
/// where the sanitizer's reports go, and nothing else.
CHILD_PROCESS(OnlyNotes) {
    for (const char* pchVariable : {"ASAN_OPTIONS", "TSAN_OPTIONS"}) {
        const std::string sOptions = getenv(pchVariable) ? getenv(pchVariable) : "";
        const size_t unAt = sOptions.rfind("log_path=");
        if (unAt == std::string::npos)
            continue;
        const std::string sPath = sOptions.substr(unAt + 9, sOptions.find(':', unAt) - unAt - 9);
        WriteFile(sPath + ".system_sanitizerreports_test." + std::to_string(getpid()),
                  "==system_sanitizerreports_test==" + std::to_string(getpid() + 1) +
                      "==Unable to get registers from thread " + std::to_string(getpid()) + ".\n");
    }
    return 0;
}

struct Outcome_t {
    uint32_t unChildId;
    std::vector<std::string> failures;
};

/// The failures that the reports of a child add to the test that started it.
Outcome_t RunChild(const char* pchChild) {
    testing::TestPartResultArray failures;
    uint32_t unChildId = 0;
    {
        CSanitizerReports reports;
        CChildProcess child = StartChild(pchChild);
        unChildId = child.Id();
        child.Wait();
        const testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        reports.FailForEachReport();
    }
    Outcome_t outcome{unChildId, {}};
    for (int nFailure = 0; nFailure < failures.size(); ++nFailure)
        outcome.failures.push_back(failures.GetTestPartResult(nFailure).message());
    return outcome;
}

TEST(SanitizerReports, AChildThatWritesNoReportFailsNothing) {
    EXPECT_THAT(RunChild("Clean").failures, testing::IsEmpty());
    // Nor does one whose leak check could not stop a thread that was ending, and found nothing.
    EXPECT_THAT(RunChild("OnlyNotes").failures, testing::IsEmpty());
}

TEST(SanitizerReports, AChildsReportFailsTheTestNamingTheProcessAndShowingTheReport) {
    if (!k_bSanitized)
        GTEST_SKIP() << "Only a sanitizer build writes reports";
    // The test itself stays clean: the report went to the nested folder, not to the test's own.
    const auto [unChildId, failures] = RunChild("Faulty");
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_THAT(failures[0], HasSubstr("in system_sanitizerreports_test, process " +
                                       std::to_string(unChildId) + ","));
    EXPECT_THAT(failures[0], testing::ContainsRegex("ERROR: (AddressSanitizer|ThreadSanitizer)|"
                                                    "WARNING: ThreadSanitizer: data race"));
}

} // namespace
} // namespace support
