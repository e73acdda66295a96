/*
 * Starts applications through a real server and checks what the server reports against what the
 * started programs write down. The fixture writes one manifest whose entries mostly run this same
 * test binary as a SceneApplication child, starts the server, connects as a background client and
 * registers the manifest. A child notes its arguments and events in the temporary file named after
 * its entry, which the tests read to learn what reached it. Server and child act in their own
 * time, so results that depend on them are polled with WaitFor.
 */
#include "os/system.h"
#include "support/system/runningsystem.h"
#include "tandril/tandril_api.h"
#include "vrcore/json.h"
#include "vrcore/process.h"
#include "vrcore/strings.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <map>

using namespace support;
using namespace vr;

namespace {

/// Notes what happens to it in the file arguments[0], and leaves when it is told to.
CHILD_PROCESS(SceneApplication) {
    // The notes begin with the arguments after the file name, so the arguments "a b" and "$c" give
    // "a b|$c". Without further arguments they begin empty, and a plain quit leaves exactly "
    // quit".
    std::string sNotes = JoinStrings(std::span(arguments).subspan(1), "|");
    if (const EVRInitError eError = VR_Init(VRApplication_Scene))
        return eError;
    // bQuit is looked at only after the whole pass, so the note of the quit is in the file before
    // the process shuts down.
    for (bool bQuit = false; !bQuit; os::SleepFor(5ms)) {
        for (VREvent_t event; VRSystem()->PollNextEvent(&event, sizeof(event));) {
            if (event.eType == VREvent_ApplicationMimeTypeLoad) {
                char text[64] = "";
                VRApplications()->GetApplicationLaunchArguments(
                    event.data.applicationLaunch.unArgumentsHandle, text, sizeof(text));
                sNotes += std::string(" load:") + text;
            }
            if (event.eType == VREvent_Quit) {
                sNotes += " quit";
                bQuit = true;
            }
        }
        // Writes only on a change. Rewriting the file every 5 ms could let a test read it half
        // written.
        if (ReadFile(arguments[0]) != sNotes)
            WriteFile(arguments[0], sNotes);
    }
    VR_ShutdownInternal();
    return 0;
}

class Applications : public StoppedSystem {
protected:
    Applications() { SetSetting("lumetra", "startCompositorFromAppLaunch", false); }
    // Runs before the base's destructor, so the client has let go of the server before the base
    // cleans up.
    ~Applications() override { VR_ShutdownInternal(); }

    void SetUp() override {
        Json::Value root;
        // A program that cannot be run: each start of it fails.
        WriteFile(TempPath("noexec"), "not a program");
        // The names steer the entry: a "noexec" prefix picks the program that cannot run, a
        // "template" suffix makes a template, and "noexectemplate" is both. The keys are written
        // with a capital "Test." while the tests ask for "test.", so lookups must ignore case.
        for (const std::string sName :
             {"first", "second", "template", "overlay", "ends", "noexec", "noexectemplate"}) {
            Json::Value& entry = root["applications"].append({});
            entry["app_key"] = "Test." + sName;
            entry["launch_type"] = "binary";
            // /bin/true exits at once without ever connecting, which gives a start that succeeds
            // and yet never becomes the scene. The other runnable entries start this test binary
            // again as the child above.
            entry["binary_path_windows"] = sName == "ends"               ? "/bin/true"
                                           : sName.starts_with("noexec") ? TempPath("noexec")
                                                                         : os::GetExecutablePath();
            entry["arguments"] = "--child SceneApplication " + TempPath(sName);
            entry["strings"]["en_us"]["name"] = "The " + sName;
            entry["is_template"] = sName.ends_with("template");
            entry["is_dashboard_overlay"] = sName == "overlay";
            // Entries without the type must stay out of the answers for "test/type", which the
            // test of the killed server compares in full.
            if (!sName.starts_with("noexec"))
                entry["mime_types"].append("test/type");
        }
        Json::Value& entries = root["applications"];
        // This and the next two entries are bad in different ways: a key that looks like a path, a
        // program that is missing, and a value that is no object. The manifest must be accepted
        // all the same.
        entries.append(entries[0])["app_key"] = "../escape";
        // The copy keeps the key of entries[0], "Test.first", so it is a duplicate as well. Tests
        // that start test.first rely on the earlier entry staying in force.
        entries.append(entries[0])["binary_path_windows"] = "missing.exe";
        entries.append("no object");
        ASSERT_TRUE(Json_WriteFile(m_sManifest, root));

        Connect();
        ASSERT_EQ(Apps().AddApplicationManifest(m_sManifest.c_str()), VRApplicationError_None);
    }

    // Also used to come back after the server was killed. The client joins as a background
    // application, so the test process never counts as the scene itself.
    void Connect() {
        StartSystem();
        ASSERT_EQ(VR_Init(VRApplication_Background), VRInitError_None);
    }

    static IVRApplications& Apps() { return *VRApplications(); }

    // Waits until the scene's process and the key's process are the same. The check for 0 matters
    // because both are 0 while nothing runs, which would otherwise pass as a match.
    static bool BecomesScene(const char* pchKey) {
        return WaitFor([&] {
            const uint32_t unPid = Apps().GetCurrentSceneProcessId();
            return unPid != 0 && unPid == Apps().GetProcessIdForApplication(pchKey);
        });
    }

    // Compares the whole file, so an event too many or in the wrong order fails as much as a
    // missing one.
    bool Notes(const std::string& sName, const std::string& sExpected) {
        return WaitFor([&] { return ReadFile(TempPath(sName)) == sExpected; });
    }

    const std::string m_sManifest = TempPath("test.vrmanifest");
};

TEST_F(Applications, LaunchingASecondMakesTheFirstQuit) {
    ASSERT_EQ(Apps().LaunchApplication("TEST.first"), VRApplicationError_None);
    ASSERT_TRUE(BecomesScene("test.first"));
    // The refusal must not disturb the running instance, which is still there to be told to quit
    // below.
    EXPECT_EQ(Apps().LaunchApplication("test.first"), VRApplicationError_ApplicationAlreadyRunning);
    EXPECT_NE(Apps().GetApplicationUint64Property("test.first",
                                                  VRApplicationProperty_LastLaunchTime_Uint64),
              0u);

    ASSERT_EQ(Apps().LaunchApplication("test.second"), VRApplicationError_None);
    EXPECT_TRUE(BecomesScene("test.second"));
    EXPECT_TRUE(Notes("first", " quit"));
    EXPECT_EQ(Apps().GetProcessIdForApplication("test.first"), 0u);

    // One that is started from outside takes the scene over too.
    const CChildProcess outsider = StartChild("SceneApplication", {TempPath("outsider")});
    // An outsider has no key to ask for, so its process id is compared directly.
    EXPECT_TRUE(WaitFor([&] { return Apps().GetCurrentSceneProcessId() == outsider.Id(); }));
    EXPECT_TRUE(Notes("second", " quit"));
}

TEST_F(Applications, AnApplicationThatIsKilledIsNoZombieOfTheServer) {
    ASSERT_EQ(Apps().LaunchApplication("test.first"), VRApplicationError_None);
    ASSERT_TRUE(BecomesScene("test.first"));
    const uint32_t unApplication = Apps().GetProcessIdForApplication("test.first");
    // Establishes that the server is the parent, and so the one that has to wait for the killed
    // process.
    ASSERT_EQ(os::GetParentProcessId(unApplication), ServerProcess().Id());

    ASSERT_TRUE(TerminateProcessById(unApplication));
    // A zombie keeps its entry until its parent waits for it.
    const std::string sEntry = "/proc/" + std::to_string(unApplication);
    EXPECT_TRUE(WaitFor([&] { return !std::filesystem::exists(sEntry); }));
    EXPECT_FALSE(ServerProcess().HasExited());
}

TEST_F(Applications, AStartThatIsUnderWayKeepsOthersOutUntilItEnds) {
    // The check alone puts the system into the starting state. No process exists yet, so the state
    // cannot move on while the refusals are tried.
    ASSERT_EQ(Apps().PerformApplicationPrelaunchCheck("test.first"), VRApplicationError_None);
    EXPECT_EQ(Apps().GetSceneApplicationState(), EVRSceneApplicationState_Starting);
    // The application that is itself starting, another one, a template and a key that was turned
    // down each get an answer of their own.
    const std::pair<const char*, int> refusals[] = {
        {"test.first", 110}, {"test.second", 111}, {"test.template", 114}, {"../escape", 104}};
    for (const auto& [pchKey, nError] : refusals)
        EXPECT_EQ(Apps().LaunchApplication(pchKey), nError) << pchKey;
    // Without this the launch of test.ends below would be refused just as that of test.second was.
    EXPECT_TRUE(Apps().CancelApplicationLaunch("test.first"));

    // The process is gone before it connects, so the server has to notice its end by itself and
    // leave the starting state.
    ASSERT_EQ(Apps().LaunchApplication("test.ends"), VRApplicationError_None);
    EXPECT_TRUE(
        WaitFor([] { return Apps().GetSceneApplicationState() == EVRSceneApplicationState_None; }));
    EXPECT_EQ(Apps().GetProcessIdForApplication("test.ends"), 0u);
}

TEST_F(Applications, AnInstanceOfATemplateLastsAsLongAsItsProcess) {
    // The two keys differ only in case. The first one counts, so the name becomes "Game" and not
    // "ignored".
    const AppOverrideKey_t overrides[] = {{"name", "Game"}, {"Name", "ignored"}};
    ASSERT_EQ(Apps().LaunchTemplateApplication("test.template", "test.game", overrides, 2), 0);
    ASSERT_TRUE(BecomesScene("test.game"));
    char name[32];
    Apps().GetApplicationStringProperty("test.game", VRApplicationProperty_Name_String, name, 32);
    EXPECT_STREQ(name, "Game");

    TerminateProcessById(Apps().GetCurrentSceneProcessId());
    // The instance exists only through its launch, so the end of its process must take the key off
    // the list too.
    EXPECT_TRUE(WaitFor([] { return !Apps().IsApplicationListed("test.game"); }));
}

TEST_F(Applications, TheDefaultOfAMimeTypeGetsArgumentsAtItsStartAndWhileItRuns) {
    // Several listed applications handle the type, but none is its default yet, so nothing is
    // started.
    EXPECT_EQ(Apps().LaunchApplicationForMimeType("test/type", ""), 104);
    // The later call takes the type over, which leaves test.second as the default.
    for (const char* pchKey : {"test.first", "test.second"})
        ASSERT_EQ(Apps().SetDefaultApplicationForMimeType(pchKey, "test/type"), 0);

    // Quotes hold an argument together and "$c" is passed on unexpanded, so the child gets the two
    // arguments "a b" and "$c".
    ASSERT_EQ(Apps().LaunchApplicationForMimeType("test/type", "\"a b\" $c"), 0);
    // Either answer is right, depending on whether the child has connected by now. In both cases
    // the arguments must reach it as a load event, which adds " load:more" to its notes.
    EXPECT_THAT(Apps().LaunchApplicationForMimeType("test/type", "more"), testing::AnyOf(106, 110));
    EXPECT_TRUE(Notes("second", "a b|$c load:more"));
}

TEST_F(Applications, TheListAndTheUsersOptionsSurviveAKilledServer) {
    // Starting automatically is refused for test.first, which is no dashboard overlay, and
    // accepted for the overlay.
    EXPECT_EQ(Apps().SetApplicationAutoLaunchOption("test.first", true), 108);
    ASSERT_EQ(Apps().SetApplicationAutoLaunchOption("test.overlay", true), 0);
    WriteFile(TempPath("bad.vrmanifest"), "{ not json");
    EXPECT_EQ(Apps().AddApplicationManifest(TempPath("bad.vrmanifest").c_str()), 107);
    VR_ShutdownInternal();
    // A killed server cannot save anything on its way out, so whatever the next one knows was on
    // disk already.
    KillServer();

    Connect();
    char keys[256];
    Apps().GetApplicationsForMimeType("test/type", keys, sizeof(keys));
    // The keys come back in lower case, sorted and parted by commas. The two "noexec" entries are
    // missing because they have no MIME type.
    EXPECT_STREQ(keys, "test.ends,test.first,test.overlay,test.second,test.template");
    VRControlPanel()->StartAutolaunchOverlays();
    EXPECT_TRUE(WaitFor([] { return Apps().GetProcessIdForApplication("test.overlay") != 0; }));

    EXPECT_EQ(Apps().RemoveApplicationManifest(m_sManifest.c_str()), 0);
    EXPECT_FALSE(Apps().IsApplicationListed("test.second"));
    EXPECT_EQ(Apps().RemoveApplicationManifest(m_sManifest.c_str()), 107);
}

// Each refused request leaves the list, the user's options and the file that keeps them as they
// were: no applications of a manifest that was turned down, no instance that never started, no
// launch time of a start that failed.
TEST_F(Applications, ARefusedRequestChangesNothing) {
    std::string sFull;
    {
        Json::Value root;
        // Counting from 0 up to and including 2048 gives 2049 entries. They start by URL, so no
        // missing program can be the reason for the refusal.
        for (int nEntry = 0; nEntry <= 2048; ++nEntry) {
            Json::Value& entry = root["applications"].append({});
            entry["app_key"] = "test.many" + std::to_string(nEntry);
            entry["launch_type"] = "url";
            entry["url"] = "many://";
            entry["strings"]["en_us"]["name"] = "Many";
        }
        sFull = Json_ToCompactString(root);
    }
    WriteFile(TempPath("full.vrmanifest"), sFull);
    WriteFile(TempPath("bad.vrmanifest"), "{ not json");
    WriteFile(TempPath("new.vrmanifest"), R"({"applications": [{"app_key": "test.new",
        "launch_type": "url", "url": "new://", "strings": {"en_us": {"name": "New"}}}]})");
    const std::string sConfig = ConfigPath("appconfig.json");
    // The list of manifests and each application's options.
    const auto SavedFiles = [&] {
        std::map<std::string, std::string> files{{sConfig, ReadFile(sConfig)}};
        // With an error code, a folder that does not exist gives an empty loop instead of an
        // exception.
        std::error_code error;
        for (const auto& entry :
             std::filesystem::directory_iterator(ConfigPath("vrappconfig"), error))
            files[entry.path()] = ReadFile(entry.path());
        return files;
    };
    // Keeps the server's order, so a request that only reshuffled the list would be noticed too.
    const auto ListedKeys = [] {
        std::vector<std::string> keys;
        for (uint32_t unIndex = 0; unIndex < Apps().GetApplicationRecordCount(); ++unIndex) {
            char key[k_unMaxApplicationKeyLength] = "";
            Apps().GetApplicationKeyAtIndex(unIndex, key, sizeof(key));
            keys.emplace_back(key);
        }
        return keys;
    };

    // Replaces the file with a folder for the request, so that nothing can be saved there.
    const auto WithoutSaving = [](const std::string& sFile, const auto& request) {
        // The original must be out of the way before a folder can take its name, and back before
        // the files are compared. The folder is removed only if it is empty; otherwise remove
        // throws.
        std::filesystem::rename(sFile, sFile + ".aside");
        std::filesystem::create_directory(sFile);
        const EVRApplicationError eError = request();
        std::filesystem::remove(sFile);
        std::filesystem::rename(sFile + ".aside", sFile);
        return eError;
    };
    // Each has options of its own on disk, which a refused change must leave as they are.
    ASSERT_EQ(Apps().SetDefaultApplicationForMimeType("test.second", "test/type"),
              VRApplicationError_None);
    // Gives test.first a saved file that lacks "test/type", so the refused takeover below has two
    // files it could wrongly change.
    ASSERT_EQ(Apps().SetDefaultApplicationForMimeType("test.first", "test/other"),
              VRApplicationError_None);

    struct Case_t {
        const char* pchRequest;
        std::function<EVRApplicationError()> request;
        EVRApplicationError eAnswer;
    };
    // The cases share one server and run in this order. That works because each has to leave
    // everything as it found it.
    const Case_t cases[] = {
        {"a manifest that is no JSON",
         [&] { return Apps().AddApplicationManifest(TempPath("bad.vrmanifest").c_str()); },
         VRApplicationError_InvalidManifest},
        {"a manifest with more applications than the list holds",
         [&] { return Apps().AddApplicationManifest(TempPath("full.vrmanifest").c_str()); },
         VRApplicationError_InvalidManifest},
        {"a manifest whose path cannot be kept",
         [&] {
             return WithoutSaving(sConfig, [&] {
                 return Apps().AddApplicationManifest(TempPath("new.vrmanifest").c_str());
             });
         },
         VRApplicationError_InvalidManifest},
        {"a default whose earlier holder cannot be saved without the type",
         [&] {
             // Giving the type to test.first means taking it from test.second, whose file cannot
             // be written now. Neither side may change then.
             return WithoutSaving(ConfigPath("vrappconfig/test.second.vrappconfig"), [] {
                 return Apps().SetDefaultApplicationForMimeType("test.first", "test/type");
             });
         },
         VRApplicationError_InvalidApplication},
        {"removing a manifest that was never added",
         [&] { return Apps().RemoveApplicationManifest(TempPath("new.vrmanifest").c_str()); },
         VRApplicationError_InvalidManifest},
        {"a start that fails", [] { return Apps().LaunchApplication("test.noexec"); },
         VRApplicationError_LaunchFailed},
        {"an instance whose start fails",
         [] {
             return Apps().LaunchTemplateApplication("test.noexectemplate", "test.game", nullptr,
                                                     0);
         },
         VRApplicationError_LaunchFailed},
        {"an instance of a template that is not there",
         [] { return Apps().LaunchTemplateApplication("test.none", "test.game", nullptr, 0); },
         VRApplicationError_UnknownApplication},
    };
    for (const Case_t& test : cases) {
        SCOPED_TRACE(test.pchRequest);
        const std::vector<std::string> keysBefore = ListedKeys();
        const std::map<std::string, std::string> filesBefore = SavedFiles();
        // An empty or unread file would make the comparison below pass without showing anything.
        ASSERT_FALSE(filesBefore.at(sConfig).empty());
        EXPECT_EQ(test.request(), test.eAnswer);
        EXPECT_EQ(ListedKeys(), keysBefore);
        EXPECT_EQ(SavedFiles(), filesBefore);
    }
    // Refused for what the request asked, not for a fault of the test's own files.
    EXPECT_EQ(Apps().AddApplicationManifest(TempPath("new.vrmanifest").c_str()),
              VRApplicationError_None);
    EXPECT_TRUE(Apps().IsApplicationListed("test.new"));
}

} // namespace
