// Files that a person or another program spoiled, as the server meets them at its start or when a
// tool registers them: each gives one clear line in the server's log, and is kept as it was, set
// aside as "<file>.bad" or saved again with what it held. None is taken as good, and no assert
// fires for any.

#include "support/drivers/driversystem.h"
#include "support/system/runningsystem.h"
#include "vrcore/json.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <sstream>

using namespace support;
using testing::HasSubstr;

namespace {

// Declared ahead because the parameter type has functions that take the fixture, while the fixture
// derives from a template over the parameter type.
class BadFiles;

enum class EKept {
    AsItWas,     ///< The file is left where it is, unchanged.
    Aside,       ///< Renamed to "<file>.bad".
    InTheSaving, ///< Saved again, with the spoiled part as it was.
};

// One spoiled file and what is expected of it. The test asks for path and content, runs prepare,
// writes the file, starts the server and then runs act. The functions are plain pointers, so their
// lambdas cannot capture and get what they need from the fixture.
struct BadFile_t {
    const char* pchName;
    std::string (*path)(const BadFiles& test);
    std::string (*content)(const BadFiles& test);
    /// Before the server starts: what makes the server meet the file. May be null.
    void (*prepare)(BadFiles& test);
    /// After the start: what reads or saves the file.
    void (*act)(BadFiles& test);
    // All of these must stand in one and the same line of the log. The first is also the text the
    // test waits for, so the list must not be empty.
    std::vector<std::string> lineHolds;
    EKept eKept;
    /// For InTheSaving, the spoiled part of a document.
    const Json::Value& (*spoiledPart)(const Json::Value& document);
};

// The using declarations make the base's helpers public, because the functions in the table are no
// members of the fixture.
class BadFiles : public StoppedSystem, public testing::WithParamInterface<BadFile_t> {
public:
    using StoppedSystem::AddExternalDriver;
    using StoppedSystem::ConfigPath;
    using StoppedSystem::TempPath;

    void ExpectHubCtl(Arguments arguments, int nExitCode) const {
        // The program goes to the front of the copy, which makes arguments[1] the option that a
        // failure names.
        arguments.insert(arguments.begin(), RuntimePath("bin/linux64/hubctl"));
        CChildProcess tool = StartProgram(arguments);
        // The output is read to its end before the wait, so a tool that prints a lot cannot block
        // on a full pipe while the test waits for it.
        const std::string sOutput = tool.ReadAll();
        EXPECT_EQ(tool.Wait(), nExitCode) << arguments[1] << ": " << sOutput;
    }

    /// Has the server write the settings and the play area.
    void Save() const {
        // One call changes the settings and the other the play area, so both files are written.
        // The "badfiles" section also marks a new settings file as saved after the spoiled one was
        // set aside.
        ExpectHubCtl({"--set-settings-string", "badfiles.saved", "yes"}, 0);
        ExpectHubCtl({"--resetroomsetup", "1.7", "0.05", "4"}, 0);
    }

    /// The lines of the server's log that hold every one of the texts.
    std::vector<std::string> LinesHolding(const std::vector<std::string>& texts) const {
        std::vector<std::string> lines;
        std::istringstream log(ReadFile(LogPath("trackhub.txt")));
        for (std::string sLine; std::getline(log, sLine);) {
            // A line counts once however often it holds the texts.
            if (std::ranges::all_of(texts, [&](const std::string& sText) {
                    return sLine.find(sText) != std::string::npos;
                }))
                lines.push_back(sLine);
        }
        return lines;
    }
};

std::string ApplicationManifest(const BadFiles& test) {
    return test.TempPath("bad.vrmanifest");
}

std::string NoLaunchableApplication(const BadFiles& test) {
    Json::Value root;
    Json::Value& entry = root["applications"].append({});
    // The entry is complete apart from its program, which does not exist, so that alone makes it
    // unusable.
    entry["app_key"] = "badfiles.missing";
    entry["launch_type"] = "binary";
    entry["binary_path_windows"] = test.TempPath("missing");
    return Json_ToStyledString(root);
}

/// As many applications as a generated manifest might list, none of which can start.
std::string ManyUnlaunchableApplications(const BadFiles& test) {
    Json::Value root;
    // The test expects a single matching line, so 20,000 entries that cannot start must not give
    // 20,000 lines.
    for (int i = 0; i < 20'000; ++i) {
        Json::Value& entry = root["applications"].append({});
        entry["app_key"] = "badfiles.missing" + std::to_string(i);
        entry["launch_type"] = "binary";
        entry["binary_path_windows"] = test.TempPath("missing");
    }
    return Json_ToCompactString(root);
}

// Finds the universe by its id, not its place, since the saved document may hold others as well.
// The result points into the document, which must outlive it; if there is no match it is the
// shared null value.
const Json::Value& SpoiledUniverse(const Json::Value& document) {
    for (const Json::Value& universe : JsonGetArray(document, "universes")) {
        if (JsonGetString(universe, "universeID") == "77")
            return universe;
    }
    return Json::Value::nullSingleton();
}

// The value holds the JSON escape for a zero character, not a raw zero byte, so the document
// itself parses and only this setting is left out.
const Json::Value& CutSetting(const Json::Value& document) {
    return JsonMember(JsonMember(document, "lumetra"), "cut");
}

/// hubctl's adding of the bad manifest fails, and the applications' file does not name it.
void ExpectManifestRefused(BadFiles& test) {
    // The tool's exit code shows that the refusal reaches the caller and not only the log.
    test.ExpectHubCtl({"--appmanifest", ApplicationManifest(test)}, 255);
    EXPECT_THAT(ReadFile(test.ConfigPath("appconfig.json")),
                testing::Not(HasSubstr("bad.vrmanifest")));
}

// The name of each entry becomes part of the test's name, so it must be unique and made of letters
// and digits.
const BadFile_t k_badFiles[] = {
    {"ApplicationManifestWithoutApplication",
     ApplicationManifest,
     NoLaunchableApplication,
     nullptr,
     ExpectManifestRefused,
     {"Unable to use application manifest", "bad.vrmanifest", "no application that can be started"},
     EKept::AsItWas},
    {"ApplicationManifestOfManyApplicationsThatCannotStart",
     ApplicationManifest,
     ManyUnlaunchableApplications,
     nullptr,
     ExpectManifestRefused,
     {"Skipping application", "bad.vrmanifest"},
     EKept::AsItWas},
    {"ApplicationManifestFieldOfAnotherType",
     ApplicationManifest,
     [](const BadFiles&) -> std::string {
         // The key is a number where text is expected. The rest is a plain URL application.
         return R"({"applications": [{"app_key": 5, "launch_type": "url", "url": "five://"}]})";
     },
     nullptr,
     ExpectManifestRefused,
     {"bad.vrmanifest because its \"app_key\" is of the wrong type"},
     EKept::AsItWas},
    {"ApplicationManifestLargerThanItsLimit",
     ApplicationManifest,
     [](const BadFiles&) {
         // The padding alone is 17 MiB, one more than the limit in the log line. The JSON is well
         // formed, so its size is the only reason to refuse it.
         return R"({"applications": [{"app_key": "large.app", "launch_type": "url", "url": "l://",
                    "padding": ")" +
                std::string(17 << 20, 'x') + "\"}]}";
     },
     nullptr,
     ExpectManifestRefused,
     {"bad.vrmanifest is larger than 16 MiB; it is not read"},
     EKept::AsItWas},
    {"DriverNameThatIsNoText",
     [](const BadFiles& test) { return test.TempPath("five/driver.vrdrivermanifest"); },
     [](const BadFiles&) -> std::string { return R"({"name": 5, "alwaysActivate": true})"; },
     [](BadFiles& test) {
         // Makes the driver's folder and registers it before the start, since the server reads
         // driver manifests as it comes up.
         std::filesystem::create_directories(test.TempPath("five/bin/linux64"));
         test.AddExternalDriver(test.TempPath("five"));
     },
     nullptr,
     {"Unable to use driver manifest", "five/driver.vrdrivermanifest", "\"name\" is no text"},
     EKept::AsItWas},
    {"DriverLibraryThatIsNoSharedObject",
     [](const BadFiles& test) { return test.TempPath("garbage/bin/linux64/driver_garbage.so"); },
     [](const BadFiles&) -> std::string { return "no library"; },
     [](BadFiles& test) {
         // Runs before the test writes the file, so the text that is no library ends up in a
         // folder that is otherwise a proper driver's.
         WriteDriverFolder(test.TempPath("garbage"), "garbage", "", R"({"alwaysActivate": true})");
         test.AddExternalDriver(test.TempPath("garbage"));
     },
     nullptr,
     {"Unable to load driver garbage from", "driver_garbage.so"},
     EKept::AsItWas},
    {"PlayAreaMemberOfAnotherType",
     [](const BadFiles& test) { return test.ConfigPath("chaperone_info.vrchap"); },
     [](const BadFiles&) -> std::string {
         return R"({"jsonid": "chaperone_info", "version": 5, "universes": [
             {"universeID": "77", "time": 5, "driver_checksum": "abc", "collision_bounds": [],
              "standing": {"translation": [0, 0, 0], "yaw": 0}}]})";
     },
     nullptr,
     [](BadFiles& test) { test.Save(); },
     {"Unable to read 1 of the universes in", "chaperone_info.vrchap"},
     EKept::InTheSaving,
     SpoiledUniverse},
    {"SettingsLargerThanTheirLimit",
     [](const BadFiles& test) { return test.ConfigPath("lumetra.vrsettings"); },
     [](const BadFiles&) {
         // As with the large manifest, 17 MiB of padding in well-formed JSON, so nothing but the
         // size is at fault.
         return "{\"lumetra\": {\"padding\": \"" + std::string(17 << 20, 'x') + "\"}}";
     },
     nullptr,
     [](BadFiles& test) { test.Save(); },
     {"lumetra.vrsettings is larger than 16 MiB"},
     EKept::Aside},
    {"SettingWithAZeroByte",
     [](const BadFiles& test) { return test.ConfigPath("lumetra.vrsettings"); },
     [](const BadFiles&) -> std::string { return R"({"lumetra": {"cut": "before\u0000after"}})"; },
     nullptr,
     [](BadFiles& test) { test.Save(); },
     {"lumetra/cut of", "lumetra.vrsettings is left out: its text holds a zero byte"},
     EKept::InTheSaving,
     CutSetting},
};

TEST_P(BadFiles, GiveOneClearLineAndAreKept) {
    const BadFile_t& bad = GetParam();
    const std::string sPath = bad.path(*this);
    const std::string sContent = bad.content(*this);
    if (bad.prepare)
        bad.prepare(*this);
    // Comes after prepare, which may create the folder the file goes into, and before the start,
    // at which the server reads some of these files.
    WriteFile(sPath, sContent);

    StartSystem();
    if (bad.act)
        bad.act(*this);
    // Waits for the line before stopping, so the server has dealt with the file by then.
    EXPECT_TRUE(WaitForServerLog(bad.lineHolds.front()));
    EXPECT_EQ(StopServer(), 0);

    // Counted only once the server has ended, so a repeat written during its shutdown is found
    // too.
    EXPECT_THAT(LinesHolding(bad.lineHolds), testing::SizeIs(1));
    EXPECT_THAT(ReadFile(LogPath("trackhub.txt")), testing::Not(HasSubstr("Assert")));
    std::error_code ignored;
    // If the folder does not exist, is_empty gives false and sets the error, and the right-hand
    // side then lets the check pass. No dump folder is as good as an empty one.
    EXPECT_TRUE(std::filesystem::is_empty(LogPath("dumps"), ignored) || ignored);

    switch (bad.eKept) {
    case EKept::AsItWas:
        EXPECT_EQ(ReadFile(sPath), sContent);
        break;
    case EKept::Aside:
        EXPECT_EQ(ReadFile(sPath + ".bad"), sContent);
        // The old content has moved away, and the file at the old path must hold the setting that
        // Save made.
        EXPECT_THAT(ReadFile(sPath), HasSubstr("badfiles"));
        break;
    case EKept::InTheSaving: {
        // Compares parsed documents, because saving may change the layout of the text without
        // changing what it holds.
        Json::Value original, saved;
        ASSERT_EQ(Json_ParseString(sContent, original), JsonResult_Ok);
        ASSERT_EQ(Json_ParseString(ReadFile(sPath), saved), JsonResult_Ok);
        EXPECT_NE(saved, original) << "the file was not saved";
        // Without this, two missing parts would compare as equal nulls and the next check would
        // prove nothing.
        EXPECT_FALSE(bad.spoiledPart(original).isNull());
        EXPECT_EQ(bad.spoiledPart(saved), bad.spoiledPart(original));
        break;
    }
    }
}

using KilledSaves = StoppedSystem;

TEST_F(KilledSaves, LeaveNothingAfterTheNextStart) {
    const char* k_leftByKilledSaves[] = {"lumetra.vrsettings.4242.tmp",
                                         "chaperone_info.vrchap.17.tmp", "appconfig.json.9.tmp"};
    // Neither may be touched: the first lacks the number, and the second has the right form but
    // belongs to a file that is not the server's.
    const char* k_othersFiles[] = {"notes.tmp", "other.json.12.tmp"};
    for (const char* pchName : k_leftByKilledSaves)
        WriteFile(ConfigPath(pchName), std::string(100'000, '{'));
    for (const char* pchName : k_othersFiles)
        WriteFile(ConfigPath(pchName), "theirs");

    StartSystem();
    EXPECT_EQ(StopServer(), 0);
    for (const char* pchName : k_leftByKilledSaves)
        EXPECT_FALSE(std::filesystem::exists(ConfigPath(pchName))) << pchName;
    // Checks the content and not just that the file exists, so one that was emptied or rewritten
    // fails as well.
    for (const char* pchName : k_othersFiles)
        EXPECT_EQ(ReadFile(ConfigPath(pchName)), "theirs") << pchName;
}

// Names each test after its entry instead of its index, so a failure tells which file it was
// about.
INSTANTIATE_TEST_SUITE_P(, BadFiles, testing::ValuesIn(k_badFiles),
                         [](const auto& info) { return info.param.pchName; });

} // namespace
