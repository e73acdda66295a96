/*
 * Checks how a GPU preference is chosen and how screenshot files are named. For the GPU, a child
 * process reports a count for each preference as raw bytes, and the three results are weighed
 * against the stored preference. Shell scripts play the child, so that failures, short answers and
 * hangs can be produced at will. The screenshot names depend on environment variables, which the
 * last test sets step by step.
 */
#include "menushell/app/gpupreference.h"
#include "menushell/app/screenshotmanager.h"
#include "os/process.h"
#include "support/privatesystem.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace {

TEST(GpuPreference, TheBestCountWinsAndTiesKeepTheStoredOrTheLowerPreference) {
    struct Case_t {
        int32_t nStored;
        // The index is the preference, 0 to 2. A result of -1 is a failed measurement that any
        // count beats, while an empty one means no answer and gives no ground to leave the stored
        // preference.
        CGpuPreference::Results_t results;
        int32_t nBest;
    };
    constexpr std::optional<int32_t> k_unanswered;
    const Case_t cases[] = {
        {0, {1, 2, 2}, 1},   // 2 does not beat 1 in a tie
        {0, {2, 2, 2}, 0},   // one GPU measures the same three times
        {2, {3, 3, 3}, 2},   // the stored one keeps a tie
        {1, {-1, -1, 0}, 2}, // any count beats a failed measurement
        {0, {-1, -1, -1}, 0},
        {2, {1, 0, 1}, 2},
        {0, {k_unanswered, 2, k_unanswered}, 0}, // nothing is known against the stored one
        {0, {-1, k_unanswered, -1}, 0},          // nor for one that did not answer
        {1, {0, -1, k_unanswered}, 0},
    };
    const auto describe = [](const std::optional<int32_t>& nResult) {
        return nResult ? std::to_string(*nResult) : std::string("none");
    };
    for (const Case_t& test : cases)
        EXPECT_EQ(CGpuPreference::ChooseBest(test.nStored, test.results), test.nBest)
            << test.nStored << ": " << describe(test.results[0]) << " " << describe(test.results[1])
            << " " << describe(test.results[2]);
}

TEST(GpuPreference, OnlyAStoredValueOfAMeasuredPreferenceCounts) {
    // '/' and '3' are the characters just outside '0' to '2', so both ends of the range are
    // tested. The closing semicolon is required, and only one digit may precede it.
    const std::pair<const char*, std::optional<int32_t>> cases[] = {
        {"GpuPreference=0;", 0},
        {"GpuPreference=2;", 2},
        {"GpuPreference=3;", std::nullopt},
        {"GpuPreference=/;", std::nullopt},
        {"GpuPreference=1", std::nullopt},
        {"GpuPreference=12;", std::nullopt},
        {"Preference=1;", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [pchValue, nPreference] : cases)
        EXPECT_EQ(CGpuPreference::ParseValue(pchValue), nPreference) << pchValue;
}

// The search goes on behind the inserted text; otherwise replacing "a" by "ba" would find its own
// output forever. An empty search text changes nothing.
TEST(ScreenshotNames, ReplacingNeverSearchesTheInsertedText) {
    EXPECT_EQ(ReplaceAll("a:b:c", ":", "::"), "a::b::c");
    EXPECT_EQ(ReplaceAll("aaa", "a", "ba"), "bababa");
    EXPECT_EQ(ReplaceAll("a b", "", "x"), "a b");
}

class GpuCheckChild : public support::PrivateSystem {
protected:
    /// A program in place of the dashboard, which does what the shell text says.
    CGpuPreference Program(const std::string& sBody) const {
        // Each call overwrites the same script, so a program must be run before the next one is
        // made.
        const std::string sPath = TempPath("child.sh");
        support::WriteFile(sPath, "#!/bin/sh\n" + sBody + "\n");
        std::filesystem::permissions(sPath, std::filesystem::perms::owner_all);
        return CGpuPreference(sPath);
    }
};

TEST_F(GpuCheckChild, AnswersWithFourBytesOrCountsAsFailed) {
    // The answer is a little-endian 32-bit integer: the bytes 2, 0, 0, 0 read as 2, and four of
    // octal 377 as -1. The last script answers only if it gets the expected argument, and builds
    // its first byte from DRI_PRIME, so preference 1 comes back as 1.
    const std::pair<const char*, int32_t> cases[] = {
        {R"(printf '\002\000\000\000')", 2},
        {R"(printf '\377\377\377\377')", -1},
        {R"(printf '\002\000')", -1},
        {"exit 0", -1},
        {R"([ "$1" = -duplication_gpu_check ] && printf "\\00$DRI_PRIME\\000\\000\\000")", 1},
    };
    for (const auto& [pchBody, nResult] : cases)
        EXPECT_EQ(Program(pchBody).RunChild(1), nResult) << pchBody;
}

TEST_F(GpuCheckChild, ThatDoesNotAnswerInTimeIsEnded) {
    const std::string sPidFile = TempPath("pid");
    // The exec makes sleep take over the shell's process, so the id written beforehand is that of
    // the process that has to end.
    const CGpuPreference program = Program("echo $$ > " + sPidFile + "; exec sleep 60");
    EXPECT_EQ(program.RunChild(0), std::nullopt);
    const uint32_t unPid = static_cast<uint32_t>(std::stoul(support::ReadFile(sPidFile)));
    EXPECT_TRUE(support::WaitFor([&] { return !os::IsProcessRunning(unPid); }));
}

// On a busy machine the check of the GPU in use may take longer than its child is given: that
// moves the dashboard to no other GPU.
TEST_F(GpuCheckChild, ThatDoesNotAnswerInTimeForTheStoredPreferenceKeepsIt) {
    // Only the child for preference 0 hangs; the others would answer 2. Were the missing answer
    // counted as -1, the results -1, 2, 2 would move the choice to 1.
    const CGpuPreference program =
        Program(R"([ "$DRI_PRIME" = 0 ] && exec sleep 60; printf '\002\000\000\000')");
    EXPECT_FALSE(program.CheckAndStoreBest());
    EXPECT_EQ(program.ReadStored(), 0);
}

class ScreenshotFolder : public support::PrivateSystem {};

TEST_F(ScreenshotFolder, IsTempThenTmpThenTheCurrentFolder) {
    // Both variables are cleared first, since the machine's own values would hide the fallback to
    // the current folder. They are then set weakest first: TMP is still set when TEMP has to win
    // over it.
    SetVariable("TEMP", std::nullopt);
    SetVariable("TMP", std::nullopt);
    CMenuShellScreenshotManager::FileNames_t names = CMenuShellScreenshotManager::MakeFileNames();
    EXPECT_THAT(
        names.sFileName,
        testing::MatchesRegex(
            R"(\./+/Screenshot_[A-Z][a-z]{2}_[A-Z][a-z]{2}_[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}_[0-9]{4})"));
    EXPECT_EQ(names.sVRFileName, names.sFileName + "_VR");

    SetVariable("TMP", "/tmp/b");
    EXPECT_THAT(CMenuShellScreenshotManager::MakeFileNames().sFileName,
                testing::StartsWith("/tmp/b/Screenshot_"));
    SetVariable("TEMP", "/tmp/a");
    EXPECT_THAT(CMenuShellScreenshotManager::MakeFileNames().sFileName,
                testing::StartsWith("/tmp/a/Screenshot_"));
}

} // namespace
