/*
 * Exercises the file, JSON and registry helpers on a private folder tree that the fixture
 * provides. The tests share a few rules: a failed call leaves the caller's data as it was, a
 * damaged or refused file is reported in the log, and writers at work together lose nothing. List
 * and Parse are the helpers for listing a folder and for parsing text that has to be valid. Where
 * permissions or stack size matter, the work moves to a child process or to a thread made for it.
 */
#include "vrcore/files.h"
#include "vrcore/json.h"
#include "vrcore/registry.h"
#include "vrcore/userfolders.h"
#include "vrcore/version.h"

#include "support/logcapture.h"
#include "support/privatesystem.h"

#include <gmock/gmock.h>

#include <cstring>
#include <filesystem>
#include <grp.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using Files = support::PrivateSystem;
using JsonFiles = support::PrivateSystem;

// Marks folders with a slash at the end and keeps the iterator's order, which the tests expect to
// be sorted by name.
Strings List(const std::string& sFolder, const char* pchPattern = "*") {
    Strings names;
    for (CDirIterator entry(sFolder, pchPattern); entry.Next();)
        names.push_back(entry.GetName() + (entry.IsDirectory() ? "/" : ""));
    return names;
}

// A text that does not parse fails the test but does not stop it; the caller then gets a null
// value.
Json::Value Parse(std::string_view svText) {
    Json::Value value;
    EXPECT_EQ(Json_ParseString(svText, value), JsonResult_Ok) << svText;
    return value;
}

TEST_F(Files, AreMadeListedAndRead) {
    // Backslashes separate folders as slashes do, and one at the end adds nothing, so this makes
    // a, a/b and a/b/c.
    ASSERT_TRUE(CreateDirectoryRecursive(TempPath("a\\b/c/")));
    ASSERT_TRUE(WriteStringToFile(TempPath("a/t.txt"), "\xEF\xBB\xBFone\r\ntwo\r"));
    // A file is in the way, so no folder can be made there.
    EXPECT_FALSE(CreateDirectoryRecursive(TempPath("a/t.txt")));
    EXPECT_EQ(List(TempPath("a")), (Strings{"b/", "t.txt"}));
    EXPECT_EQ(List(TempPath("a"), "*.txt"), Strings{"t.txt"});
    EXPECT_EQ(FindFileInParentFolders(TempPath("a/b/c"), "t.txt"), TempPath("a/t.txt"));

    // Reading as text drops the byte order mark and turns \r\n into \n, but leaves a lone \r.
    EXPECT_EQ(ReadTextFile(TempPath("a\\t.txt")), "one\ntwo\r");
    // C functions would stop at the zero byte and find t.txt, so a path that contains one has to
    // be refused.
    EXPECT_FALSE(FileExists(TempPath("a/t.txt") + '\0' + ".png"));
    char buffer[12] = {};
    // The file has 12 bytes: 3 of the mark, "one", \r\n, "two" and \r. A buffer of 11 is left
    // untouched and the size needed comes back; with 12 the raw bytes fit, with no terminator
    // added.
    EXPECT_EQ(ReadFileToBuffer(TempPath("a/t.txt"), buffer, 11), 12u);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(ReadFileToBuffer(TempPath("a/t.txt"), buffer, 12), 12u);
    EXPECT_EQ(buffer[11], '\r');
    EXPECT_EQ(ReadFileToBuffer(TempPath("missing"), nullptr, 0), 0u);

    // A file that is already gone counts as deleted, while a folder is refused.
    EXPECT_TRUE(DeleteFileForce(TempPath("missing")));
    EXPECT_FALSE(DeleteFileForce(TempPath("a")));
}

/// Checks a log folder that is missing, below a folder that this user may not write to, and tells
/// the parent the problem, or "writable". Root passes any folder's permissions, so it becomes the
/// user "nobody" first.
CHILD_PROCESS(CheckFolderBelowReadOnlyOne) {
    constexpr uid_t k_unNobody = 65534;
    char achFolder[] = "/tmp/lumetra-readonly-XXXXXX";
    // The groups go first and the user last, because once the user has changed, the process may no
    // longer change its groups. Setting the real, effective and saved ids leaves no way back to
    // root. Mode 0555 then lets the folder be entered but not written to.
    if ((geteuid() == 0 &&
         (setgroups(0, nullptr) != 0 || setresgid(k_unNobody, k_unNobody, k_unNobody) != 0 ||
          setresuid(k_unNobody, k_unNobody, k_unNobody) != 0)) ||
        !mkdtemp(achFolder) || chmod(achFolder, 0555) != 0) {
        support::TellParent("unable");
        return 0;
    }
    const std::optional<std::string> sProblem =
        CheckWritableFolder(std::string(achFolder) + "/logs", "log folder", "set VR_LOG_PATH");
    // Removing the folder takes write access to /tmp, not to the folder itself, so its mode does
    // not stand in the way.
    rmdir(achFolder);
    support::TellParent(sProblem.value_or("writable"));
    return 0;
}

TEST_F(Files, AFolderThatCannotBeMadeIsReportedWithTheReason) {
    support::CChildProcess child = support::StartChild("CheckFolderBelowReadOnlyOne");
    const std::optional<std::string> sProblem = child.ReadLine();
    // The child could not set the scene, which says nothing about CheckWritableFolder.
    if (sProblem == "unable")
        GTEST_SKIP() << "Unable to make a folder that this user cannot write to";
    EXPECT_THAT(sProblem, testing::Optional(testing::HasSubstr(std::strerror(EACCES))));
    EXPECT_EQ(child.Wait(), 0);
}

TEST_F(Files, AtomicWritesAreNeverSeenHalfDone) {
    const std::string sPath = TempPath("file");
    constexpr size_t k_unSize = 100'000;
    ASSERT_TRUE(WriteStringToFileAtomic(sPath, std::string(k_unSize, 'a')));

    // Each writer fills the file with a single letter. A read may meet either writer's letter, so
    // it is compared with its own first character: a mixture, a short file or an empty one fails.
    const auto writeAndRead = [&](char ch) {
        for (int i = 0; i < 100; ++i) {
            EXPECT_TRUE(WriteStringToFileAtomic(sPath, std::string(k_unSize, ch)));
            const std::string sRead = ReadTextFile(sPath);
            ASSERT_TRUE(sRead == std::string(k_unSize, sRead[0]));
        }
    };
    std::jthread other(writeAndRead, 'b');
    writeAndRead('c');
    other.join();
    // Two hundred writes later, no temporary file is left beside the real one.
    EXPECT_EQ(List(TempPath()), Strings{"file"});
}

TEST_F(Files, AnAtomicWriteKeepsLinksAndPermissionsAndLeavesNothingBehind) {
    support::WriteFile(TempPath("real"), "old");
    // Permissions of 0700 differ from those that a new file usually gets, so they show whether a
    // replacement took them over.
    fs::permissions(TempPath("real"), fs::perms::owner_all);
    // The link's target is relative, so it has to be resolved from the link's folder and not from
    // the working directory.
    fs::create_symlink("real", TempPath("link"));
    fs::create_directory(TempPath("folder"));

    // Had the link itself been replaced by a file, "real" would still hold "old".
    EXPECT_TRUE(WriteStringToFileAtomic(TempPath("link"), "new"));
    EXPECT_FALSE(WriteStringToFileAtomic(TempPath("folder"), "new"));
    EXPECT_EQ(ReadTextFile(TempPath("real")), "new");
    EXPECT_EQ(fs::status(TempPath("real")).permissions(), fs::perms::owner_all);
    EXPECT_EQ(List(TempPath()), (Strings{"folder/", "link", "real"}));
}

TEST_F(Files, TheDocumentsFolderHasTheDesktopsName) {
    // The first line is commented out and must be passed over; in the second, $HOME has to be
    // expanded. Nothing here makes the folder, so the call itself has to.
    support::WriteFile(HomePath(".config/user-dirs.dirs"),
                       "#XDG_DOCUMENTS_DIR=\"/no\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    EXPECT_EQ(GetUserDocumentsPath(), HomePath("Dokumente"));
    EXPECT_TRUE(IsDirectory(HomePath("Dokumente")));
}

TEST_F(Files, TheBuildNumberComesFromTheVersionFile) {
    SetVariable("VR_OVERRIDE", TempPath());
    // The case without a file has to come first, since the later ones leave theirs behind. In the
    // last, the blank and the line end are dropped before the number is read, so "12 34" gives
    // 1234.
    const std::tuple<const char*, const char*, int32_t, bool> cases[] = {
        {nullptr, " (1)", 1, false}, {"", " ()", 0, false}, {"12 34\r\n", " (1234)", 1234, true}};
    for (const auto& [pchFile, pchSuffix, nExpected, bExpected] : cases) {
        if (pchFile)
            support::WriteFile(TempPath("bin/version.txt"), pchFile);
        std::string sVersion;
        // Starts at a value that no case expects, so a build number left unset would show.
        int32_t nBuild = -1;
        EXPECT_EQ(ComputeRuntimeVersionWithBuild(sVersion, &nBuild), bExpected);
        EXPECT_EQ(sVersion, GetRuntimeVersionString() + pchSuffix);
        EXPECT_EQ(nBuild, nExpected);
    }
}

TEST(Json, ReadersGiveTheDefaultForWhatDoesNotFit) {
    // None of these is a number within range, an array with a second element, or an object with a
    // fitting "b", so each reader has to fall back. 1e300 is too large even for a float.
    for (const char* pchValue : {"null", "\"text\"", "[1]", "{\"a\":1}", "1e300", "-1e300"}) {
        SCOPED_TRACE(pchValue);
        const Json::Value value = Parse(pchValue);
        EXPECT_EQ(JsonAsInt32(value, 7), 7);
        EXPECT_EQ(JsonAsUint64(value, 7), 7u);
        EXPECT_EQ(JsonAsFloat(value, 7), 7);
        EXPECT_EQ(JsonGetString(JsonElement(value, 1), "b", "none"), "none");
        EXPECT_TRUE(JsonGetBool(value, "b", true));
        EXPECT_TRUE(JsonGetArray(value, "a").empty());
    }
    // Values just outside each range: -1 for an unsigned type, 2^31 for int32 and 2^63 for int64.
    // Each gives the default and is not wrapped or clamped.
    EXPECT_EQ(JsonAsUint32(Parse("-1"), 7), 7u);
    EXPECT_EQ(JsonAsInt32(Parse("2147483648"), 7), 7);
    EXPECT_EQ(JsonAsInt64(Parse("9223372036854775808.0"), 7), 7);
    // Fractions are cut towards zero, so -2.9 gives -2 and not -3.
    EXPECT_EQ(JsonAsInt32(Parse("-2.9")), -2);
    EXPECT_EQ(JsonAsInt32(Parse("true")), 1);
    EXPECT_EQ(JsonAsUint64(Parse("18446744073709551615")), UINT64_MAX);
    // A number written as text is read too, at full 64-bit precision.
    EXPECT_EQ(JsonAsUint64(Parse("\"18446744073709551615\"")), UINT64_MAX);
}

TEST(Json, AFailedReadChangesNothing) {
    Json::Value value = 5;
    std::string sError;
    // The first text ends too early, the second is nested too deep. The error checked below is
    // that of the second, which replaced the first.
    for (const std::string& sText : {std::string("{\"a\": [1,"), std::string(100'000, '[')})
        EXPECT_EQ(Json_ParseString(sText, value, &sError), JsonResult_ParseError);
    EXPECT_EQ(sError, "it is nested deeper than 256 levels");
    EXPECT_EQ(Json_ParseString("", value), JsonResult_Ok);
    EXPECT_EQ(value, 5);
    // A parser lent again keeps nothing of a document that failed for the next one.
    EXPECT_EQ(Json_ParseString("{\"b\": [2]}", value, &sError), JsonResult_Ok) << sError;
    EXPECT_EQ(value.getMemberNames(), std::vector<std::string>{"b"});
    EXPECT_EQ(value["b"], Parse("[2]"));

    float vector[] = {7, 7};
    // Exactly two numbers in an array are accepted. "[1,\"2\"]" fails only at its second element,
    // so vector[0] staying 7 shows that nothing is stored before both are checked.
    for (const char* pchText : {"[1]", "[1,2,3]", "[1,\"2\"]", "{\"a\":1,\"b\":2}"})
        EXPECT_FALSE(JsonToVec2(Parse(pchText), vector)) << pchText;
    EXPECT_EQ(vector[0], 7);
}

/// A document as deep as allowed parses on a stack as small as the web server's threads have, and
/// one level more is refused before the parser descends; brackets in texts and comments do not
/// count.
TEST(Json, NestingIsLimitedWhateverTheCallersStack) {
    // Nested(2) gives "[[]]".
    const auto Nested = [](int nLevels) {
        return std::string(nLevels, '[') + std::string(nLevels, ']');
    };
    const auto ParseOnSmallStack = [](const std::string& sText, std::string& sError) {
        EJsonResult eResult = JsonResult_Ok;
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        // std::thread cannot set a stack size, so the thread is made with pthreads, with 100 KiB.
        pthread_attr_setstacksize(&attributes, 100 << 10);
        // A pthread takes a single pointer, so the arguments travel as references in one struct.
        // They stay valid because the thread is joined before this function returns.
        struct Call_t {
            const std::string& sText;
            std::string& sError;
            EJsonResult& eResult;
        } call{sText, sError, eResult};
        pthread_t thread;
        EXPECT_EQ(pthread_create(
                      &thread, &attributes,
                      [](void* pCall) -> void* {
                          auto& [sText, sError, eResult] = *static_cast<Call_t*>(pCall);
                          Json::Value value;
                          eResult = Json_ParseString(sText, value, &sError);
                          // Copying a nested value, and destroying both, descends level by level
                          // as well and has to fit the same stack.
                          const Json::Value copy = value;
                          return nullptr;
                      },
                      &call),
                  0);
        pthread_join(thread, nullptr);
        pthread_attr_destroy(&attributes);
        return eResult;
    };
    std::string sError;
    EXPECT_EQ(ParseOnSmallStack(Nested(k_nMaxJsonNesting), sError), JsonResult_Ok) << sError;
    // The limit is inclusive: 256 levels pass and 257 are refused.
    EXPECT_EQ(ParseOnSmallStack(Nested(k_nMaxJsonNesting + 1), sError), JsonResult_ParseError);
    EXPECT_EQ(sError, "it is nested deeper than 256 levels");

    // Each of the three runs of 300 brackets would pass the limit of 256 if it were counted. The
    // escaped quote after the first run checks that the count does not take the text as ended too
    // early. What remains is an array of two, the text and 1.
    const std::string sUncounted = "[\"" + std::string(300, '[') + "\\\"\", // " +
                                   std::string(300, '{') + "\n /* " + std::string(300, '[') +
                                   " */ 1]";
    EXPECT_EQ(Parse(sUncounted).size(), 2u);
}

TEST(Json, MergeDescendsOnlyWhereBothAreObjects) {
    // Only "a" is an object on both sides, so it keeps x and takes the new y. "b" and "c" differ
    // in kind and are replaced whole, so the old x in "c" goes.
    Json::Value target = Parse(R"({"a": {"x": 1, "y": 1}, "b": 1, "c": {"x": 1}})");
    Json_MergeObjects(target, Parse(R"({"a": {"y": 2}, "b": {"z": 2}, "c": [2]})"));
    EXPECT_EQ(Json_ToCompactString(target), R"({"a":{"x":1,"y":2},"b":{"z":2},"c":[2]})");
}

TEST_F(JsonFiles, EveryDamagedFileIsReportedAndKept) {
    const support::CLogCapture log;
    const std::string sPath = TempPath("new/a.json");
    Json::Value value;
    // The folder "new" does not exist yet; the write below has to make it.
    EXPECT_EQ(Json_ReadFileOrKeepAside(sPath, value), JsonResult_FileMissing);
    ASSERT_TRUE(Json_WriteFile(sPath, value));
    for (const char* pchDamaged : {"{first", "{second"}) {
        support::WriteFile(sPath, pchDamaged);
        EXPECT_EQ(Json_ReadFileOrKeepAside(sPath, value), JsonResult_ParseError);
    }
    EXPECT_TRUE(log.Contains("Parsing of JSON file \"" + sPath + "\" failed"));
    // The first damaged file is kept as a.json.bad and the second as a.json.2.bad, so neither
    // overwrites the other.
    EXPECT_EQ(ReadTextFile(sPath + ".bad") + ReadTextFile(sPath + ".2.bad"), "{first{second");
}

/// Only a regular file is read, never more than its limit, and without waiting for a writer; each
/// refusal is one line until the file can be read again.
TEST_F(Files, OnlyRegularFilesWithinTheirLimitAreRead) {
    const support::CLogCapture log;
    const std::string sFile = TempPath("ten.txt");
    support::WriteFile(sFile, "0123456789");
    // Opening a fifo for reading normally waits for a writer, and none comes here, so a plain open
    // would hang the test.
    ASSERT_EQ(mkfifo(TempPath("fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", TempPath("zero"));
    fs::create_symlink(sFile, TempPath("link"));
    struct Case_t {
        std::string sPath;
        uint64_t ulLimit;
        EFileReadError eError;
        // Part of the line that the refusal logs, or null where none is checked.
        const char* pchLine;
    };
    // A file of exactly the limit is read: ten bytes pass with 10 and fail with 9. Files in /proc
    // give their size as 0, so for the status file the limit has to be applied to what is really
    // read.
    const Case_t cases[] = {
        {sFile, 10, EFileReadError::None, nullptr},
        {TempPath("link"), 10, EFileReadError::None, nullptr},
        {sFile, 9, EFileReadError::TooLarge, "ten.txt is larger than 9 bytes; it is not read"},
        {"/proc/self/status", 1 << 20, EFileReadError::None, nullptr},
        {"/proc/self/status", 10, EFileReadError::TooLarge, "status is larger than 10 bytes"},
        {TempPath("fifo"), 1 << 20, EFileReadError::NotAFile, "fifo is no regular file"},
        {TempPath("zero"), 1ull << 40, EFileReadError::NotAFile, "zero is no regular file"},
        {TempPath(), 1 << 20, EFileReadError::NotAFile, "tmp is no regular file"},
        {TempPath("missing"), 1 << 20, EFileReadError::Missing, nullptr},
    };
    for (const Case_t& test : cases) {
        for (int nRead = 0; nRead < 2; ++nRead) {
            // Starts at an error that no case expects, so success has to set None itself.
            EFileReadError eError = EFileReadError::Unreadable;
            const std::optional<std::string> content =
                ReadFileLimited(test.sPath, test.ulLimit, &eError);
            EXPECT_EQ(eError, test.eError) << test.sPath;
            EXPECT_EQ(content.has_value(), test.eError == EFileReadError::None) << test.sPath;
        }
        if (test.pchLine) {
            // Two refused reads have to leave one line.
            EXPECT_EQ(log.Count(test.pchLine), 1u) << log.Text();
        }
    }
    EXPECT_EQ(ReadTextFile(TempPath("link")), "0123456789");
    EXPECT_TRUE(ReadFileBytes(TempPath("zero")).empty());

    // Mended and spoiled again, it is told again.
    ASSERT_TRUE(ReadFileLimited(sFile, 10));
    // The successful read just before ended the silence, so this refusal is logged again: one line
    // from the table and one from here.
    EXPECT_FALSE(ReadFileLimited(sFile, 9));
    EXPECT_EQ(log.Count("ten.txt is larger than 9 bytes"), 2u);
}

TEST_F(JsonFiles, TheRegistryKeepsEveryWritersValues) {
    // Both writers add 20 values to the same key at the same time. If one saved over a state that
    // it had read too early, values of the other would be lost.
    const auto write = [](const std::string& sWriter) {
        for (int i = 0; i < 20; ++i)
            EXPECT_TRUE(RegistrySetValue("HKCU\\Key", sWriter + std::to_string(i), "value"));
    };
    std::jthread other(write, "A");
    write("B");
    other.join();

    // Keys and value names ignore case, and a key may be written with slashes, even one at the
    // end.
    EXPECT_EQ(RegistryGetString("hkcu/key/", "a7"), "value");
    EXPECT_TRUE(RegistryDeleteValue("HKCU\\KEY", "b0"));
    // Two writers with 20 values each make 40, less the one just deleted.
    EXPECT_EQ(RegistryGetKey("HKCU\\Key").size(), 39u);
    EXPECT_EQ(RegistryGetString("HKCU\\Other", "A7"), std::nullopt);
}

} // namespace
