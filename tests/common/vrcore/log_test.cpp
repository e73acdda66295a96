/*
 * Exercises logging from the call to the text that comes out: the dispatcher and its listeners,
 * the buffer of recent lines, log files, tracing and the limit on repeated lines. Tests of the
 * dispatcher register a listener, log, and compare what it heard. Tests of files open a log in the
 * folders of a private system and read it back as lines. Where the log or the trace of a whole
 * process is under test, a child process writes it, and the test checks its files once it has
 * ended.
 */
#include "vrcore/files.h"
#include "vrcore/logbuffer.h"
#include "vrcore/logflood.h"
#include "vrcore/processlog.h"
#include "vrcore/strings.h"
#include "vrcore/tracing.h"

#include "support/logcapture.h"
#include "support/privatesystem.h"
#include "support/waitfor.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::MatchesRegex;

struct LogFile : support::PrivateSystem {
    // The newline that ends a file can leave an empty piece after the split, which is dropped so
    // that the size is the number of lines. Just one is dropped, so a blank line before it still
    // shows.
    std::vector<std::string> ReadLines(const char* pchFile) const {
        auto lines = SplitString(ReadTextFile(LogPath(pchFile)), '\n');
        if (!lines.empty() && lines.back().empty())
            lines.pop_back();
        return lines;
    }

    CVRLog m_log;
};

TEST(LogDispatcher, EveryLineEndsInOneNewline) {
    const support::CLogCapture log;
    // A newline already there is not doubled, and an empty message still makes a line, hence the
    // two newlines after "a". The 5000 characters come out as 4094 and a newline: the cut falls on
    // the text, not on the line's end.
    LogInfo("a\n");
    LogInfo("%s", "");
    LogWithLevel(LogLevel_Detail, "%s", std::string(5000, 'x').c_str());
    EXPECT_EQ(log.Text(), "a\n\n" + std::string(4094, 'x') + "\n");
}

TEST(LogDispatcher, AListenerMayLogAndRemoveAnother) {
    auto pEarlier = std::make_unique<support::CLogCapture>();
    CLogListenerRegistration nesting;
    nesting.SetCallback([&](ELogLevel, const char*, void*) {
        // The exchange empties pEarlier before anything is logged, so the nested call of this
        // callback finds null and stops there. The capture itself is destroyed within the
        // condition, while the dispatcher is still passing "outer" round. The listener registered
        // last hears "inner" first, since that message goes to everyone before "outer" moves on.
        if (std::exchange(pEarlier, nullptr))
            LogInfo("inner");
    });
    const support::CLogCapture later;
    LogInfo("outer");
    EXPECT_EQ(later.Text(), "inner\nouter\n");
}

TEST(LogBuffer, KeepsAndCopiesTheNewestLines) {
    CLogBuffer buffer;
    // A line counts with its newline, 4 bytes here: four lines would need 16, so "one" goes and
    // the other three fill the 12 exactly.
    buffer.SetMaxBufferingSize(12);
    for (const char* pchLine : {"one", "two", "six", "ten"})
        LogInfo("%s", pchLine);
    LogWithLevel(LogLevel_Detail, "not kept");
    ASSERT_EQ(buffer.GetEntries().size(), 3u);

    char text[11] = "untouched";
    // Lines are copied whole or not at all. With room for 5 the text is left as it was; with 11
    // the two newest fit in 8 characters, oldest first, where a third would need 12.
    EXPECT_EQ(buffer.CopyNewestText(text, 5), 0u);
    EXPECT_STREQ(text, "untouched");
    EXPECT_EQ(buffer.CopyNewestText(text, 11), 8u);
    EXPECT_STREQ(text, "six\nten\n");
}

TEST_F(LogFile, LinesAreStampedFilteredJoinedAndCut) {
    ASSERT_TRUE(m_log.Open(LogPath(), "own", false, 0));
    LogInfo("not for a private log");
    m_log.LogAtLevel(LogLevel_Detail, "too fine");
    // Direct pieces gather on one line until something ends it. Here the error does: it starts a
    // line of its own although "pieces" had no newline.
    m_log.LogDirectInfo("two ");
    m_log.LogDirectInfo("pieces");
    m_log.LogAtLevel(LogLevel_Error, "whole\n");
    m_log.Log("%s", std::string(5000, 'x').c_str());
    // The cut to 4094 characters includes the stamp and the level, so fewer than 4094 of the x's
    // are kept.
    EXPECT_THAT(ReadLines("own.txt"),
                ElementsAre(MatchesRegex(R"(\w{3} \w{3} [0-9]{2} [0-9]{4} [0-9:]{8}\.[0-9]{3} )"
                                         R"(\[Info\] - two pieces)"),
                            EndsWith(" [Error] - whole"), testing::SizeIs(4094)));
}

TEST_F(LogFile, ALargeFileIsRotatedAtStartUnlessItIsRecent) {
    // The limit given to Open is 1000 bytes. A file of just that size stays, and a larger one is
    // rotated if it is old. One written a minute ago is spared at 1500 bytes but not at 2500, and
    // a time in the future does not count as recent.
    const std::tuple<size_t, std::chrono::minutes, bool> cases[] = {{1000, 60min, false},
                                                                    {1500, 60min, true},
                                                                    {1500, 1min, false},
                                                                    {2500, 1min, true},
                                                                    {1500, -5min, true}};
    for (const auto& [unSize, age, bRotated] : cases) {
        support::WriteFile(LogPath("own.txt"), std::string(unSize, 'x'));
        std::filesystem::last_write_time(LogPath("own.txt"), std::chrono::file_clock::now() - age);
        ASSERT_TRUE(m_log.Open(LogPath(), "own", false, 1000));
        m_log.Shutdown();
        // The deletion both tells whether there was a rotated file and clears it away for the next
        // case.
        EXPECT_EQ(DeleteFileUTF8(LogPath("own.previous.txt")), bRotated)
            << unSize << " bytes, " << age.count() << " minutes";
    }
}

TEST_F(LogFile, IsRotatedAtTenMegabytes) {
    // Ten bytes are left below the limit, less than a stamp takes. The line that crosses it still
    // goes to the old file, and the next one starts the new file.
    support::WriteFile(LogPath("own.txt"), std::string(10 * 1024 * 1024 - 10, '\n'));
    ASSERT_TRUE(m_log.Open(LogPath(), "own", false, 0));
    m_log.Log("last");
    m_log.Log("first");
    EXPECT_TRUE(ReadTextFile(LogPath("own.previous.txt")).ends_with("last\n"));
    EXPECT_THAT(ReadLines("own.txt"), ElementsAre(EndsWith("first")));
}

TEST_F(LogFile, TakesAnotherNameOrReportsFailure) {
    // A folder in the place of the file keeps the log from opening under its usual name.
    CreateDirectoryUTF8(LogPath("own.txt"));
    EXPECT_EQ(m_log.Init(false, "own", nullptr, false, 0), vr::VRInitError_None);
    EXPECT_TRUE(CDirIterator(LogPath(), "own-2*.txt").Next());

    m_log.Shutdown();
    // Nothing can be created below /dev/null, which is no folder, so no other name helps either.
    SetVariable("VR_LOG_PATH", "/dev/null/logs");
    EXPECT_EQ(m_log.Init(false, "own", nullptr, false, 0), vr::VRInitError_Init_NoLogPath);
}

TEST_F(LogFile, LinesFromBeforeItOpensStandAtItsTopWithTheirLevels) {
    m_log.LogEarly(LogLevel_Error, "first %d", 1);
    for (size_t unLine = 1; unLine < CVRLog::k_unEarlyLineCapacity + 5; ++unLine)
        m_log.LogEarly(LogLevel_Warning, "line %zu\n", unLine);
    m_log.LogEarly(LogLevel_Detail, "not kept: the 70th");
    ASSERT_EQ(m_log.Init(false, "own", nullptr, false, 0), vr::VRInitError_None);
    m_log.LogEarly(LogLevel_Info, "after");

    const auto lines = ReadLines("own.txt");
    // Four lines of heading, the early lines that were kept, the notice, and "after", which is
    // written directly as the log is open by then.
    ASSERT_EQ(lines.size(), 4 + CVRLog::k_unEarlyLineCapacity + 2);
    EXPECT_THAT(std::vector(lines.begin() + 3, lines.begin() + 6),
                ElementsAre(HasSubstr("startup with PID="), EndsWith("[Error] - first 1"),
                            EndsWith("[Warning] - line 1")));
    EXPECT_THAT(std::vector(lines.end() - 3, lines.end()),
                ElementsAre(EndsWith("[Warning] - line 63"),
                            EndsWith("[Warning] - 6 more lines came before the log opened and "
                                     "were not kept"),
                            EndsWith("[Info] - after")));
}

struct Console_t final : ILogListener {
    void OnLogMessage(uint64_t ulContext, const char* pchLogName, uint32_t, int32_t,
                      const char* pchLine) override {
        sHeard += FormatString("%lu %s %s", ulContext, pchLogName, pchLine);
    }
    std::string sHeard;
};

CHILD_PROCESS(LoggingProgram) {
    const std::vector<std::string> early = {"early"};
    GetProcessLog()->Init(true, arguments[0].c_str(), &early, false, 0);
    LogInfo("before the console");

    Console_t console;
    // Replayed before the console is added, so no line is heard twice. Replayed lines carry the 9
    // given here and live ones 0, which is how the parent tells them apart.
    GetProcessLog()->ReplayBuffer(&console, 9);
    GetProcessLog()->AddListener(&console);
    // The level is held to the range there is: 7 is logged as set to 4, which lets the detail line
    // through.
    SetLogLevel(7);
    LogWithLevel(LogLevel_Detail, "fine");
    GetProcessLog()->Shutdown();
    LogInfo("too late");
    support::TellParent(console.sHeard);
    return 0;
}

TEST_F(LogFile, ProgramsWriteTheirOwnLogsTheCombinedOneAndConsoles) {
    // A console gets the lines as the file has them, the buffered ones too.
    const std::string sStamp = R"(\w{3} \w{3} [0-9]{2} [0-9]{4} [0-9:]{8}\.[0-9]{3} )";
    SetVariable("VR_COMBINED_LOGGING", "1");
    for (const std::string sName : {"a", "b"}) {
        EXPECT_THAT(support::StartChild("LoggingProgram", {sName}).ReadAll(),
                    MatchesRegex("9 " + sName + " " + sStamp + "\\[Info\\] - before the console\n" +
                                 "0 " + sName + " " + sStamp + "\\[Info\\] - .*\n0 .* - fine\n+"));
    }
    EXPECT_THAT(ReadLines("a.txt"),
                ElementsAre(HasSubstr("//=="), EndsWith("=="), EndsWith("=="),
                            HasSubstr("startup with PID="), EndsWith("early"), EndsWith("console"),
                            EndsWith("Log Level Set to 4"), EndsWith("[Detail] - fine")));
    // Both programs log the same number of lines, so the combined log has twice as many as either.
    EXPECT_EQ(ReadLines("vrcombined_log.txt").size(), 2 * ReadLines("b.txt").size());
}

CHILD_PROCESS(TracingProgram) {
    const CEtwScope scope("Frame", "/a/b/c/d/e.cpp:12", "number %d", 3);
    // A scope without a format writes nothing, neither at its start nor at its end.
    const CEtwScope inactive("Nothing", "", nullptr);
    EtwWriteString("two\nlines", TraceSeverity_Severe);
    return 0;
}

TEST_F(LogFile, TracesAreWrittenWhenAskedFor) {
    SetVariable("LUMETRA_TRACE_FILE", LogPath("trace"));
    ASSERT_EQ(support::StartChild("TracingProgram").Wait(), 0);
    // Each event stays on one line, so the newline in the text becomes a space, and a path is
    // shortened to its last three parts.
    EXPECT_THAT(ReadLines("trace"), ElementsAre(EndsWith(">[Frame] number 3 file=c/d/e.cpp:12"),
                                                EndsWith("severe two lines"),
                                                EndsWith("<[Frame] number 3 file=c/d/e.cpp:12")));
}

} // namespace

namespace {

TEST(LogFlood, WritesTheFirstLineThenOneWithTheCountEachInterval) {
    const support::CLogCapture log;
    CLogFlood flood(50ms);
    flood.Log(LogLevel_Info, "refused %d\n", 1);
    int nSent = 1;
    for (; nSent < 1000; ++nSent)
        flood.Log(LogLevel_Info, "refused %d\n", nSent + 1);
    EXPECT_EQ(log.Text(), "refused 1\n");

    // Once the interval has passed, the next line comes with the count of those held back.
    ASSERT_TRUE(support::WaitFor([&] {
        flood.Log(LogLevel_Info, "refused %d\n", ++nSent);
        return log.Text() != "refused 1\n";
    }));
    EXPECT_EQ(log.Text(),
              FormatString("refused 1\nrefused %d (and %d more like it since the last)\n", nSent,
                           nSent - 2));
}

TEST(LogFlood, AdmitsForALogOfItsOwn) {
    CLogFlood flood(std::chrono::hours(1));
    // An admitted caller gets the number held back since the last one, so 0 means go ahead, while
    // no value means hold back.
    EXPECT_EQ(flood.Admit(), 0u);
    EXPECT_EQ(flood.Admit(), std::nullopt);
    char count[64];
    EXPECT_STREQ(CLogFlood::DescribeHeldBack(0, count), "");
    EXPECT_STREQ(CLogFlood::DescribeHeldBack(3, count), " (and 3 more like it since the last)");
}

} // namespace
