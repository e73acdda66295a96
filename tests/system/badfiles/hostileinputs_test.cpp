// Inputs made to take a process down: a document nested far deeper than any real one, and a FIFO or
// a link to an endless device where a file should be. Each is answered with one line in the log
// of the process that met it; the server lives on, answers the next request, and neither it nor a
// tool that meets the input grows by more than a document's worth of memory beyond what it holds
// without the input.

#include "os/slowdown.h"
#include "support/residentmemory.h"
#include "support/system/runningsystem.h"
#include "trackhub/webinterface/webclient.h"

#include <gmock/gmock.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

using namespace support;
using testing::HasSubstr;

namespace {

constexpr uint64_t k_ulMostGrowthKiB = 50 << 10;
constexpr size_t k_unDeepNesting = 200'000;
/// As deep as a document may be, which the parser must reach on the web server's small stacks too.
constexpr size_t k_unDeepestAllowed = 255;

class HostileInputs;

struct HostileInput_t {
    const char* pchName;
    /// Before the server starts.
    void (*prepare)(HostileInputs& test);
    /// What meets the input once the system runs.
    void (*act)(HostileInputs& test);
    /// The one line of the server's log that tells of it.
    const char* pchLine;
    /// What must still be where it was afterwards.
    void (*check)(HostileInputs& test);
};

class HostileInputs : public StoppedSystem, public testing::WithParamInterface<HostileInput_t> {
public:
    using StoppedSystem::ConfigPath;
    using StoppedSystem::SetSetting;
    using StoppedSystem::TempPath;

    std::string SettingsPath() const { return ConfigPath("lumetra.vrsettings"); }

    /// Runs hubctl to its end, which must come; gives its output, and keeps how much it held.
    std::string RunHubCtl(Arguments arguments) {
        arguments.insert(arguments.begin(), RuntimePath("bin/linux64/hubctl"));
        MeasuredRun_t run = RunMeasured(arguments);
        EXPECT_TRUE(run.nExitCode.has_value()) << arguments[1] << " never ended: " << run.sOutput;
        m_toolPeaksKiB.push_back(run.ulPeakResidentKiB);
        return run.sOutput;
    }

    /// The peak of each hubctl that ran, in KiB.
    std::vector<uint64_t> m_toolPeaksKiB;

    HttpResponse_t Get(const std::string& sPath) const {
        return SendHttpRequest(WebPort(), {.sPath = sPath});
    }

    size_t CountServerLines(std::string_view svText) const {
        size_t unCount = 0;
        std::istringstream log(ReadFile(LogPath("trackhub.txt")));
        for (std::string sLine; std::getline(log, sLine);)
            unCount += sLine.find(svText) != std::string::npos;
        return unCount;
    }
};

/// A manifest of one application that a URL starts, with one more member that names a file.
void WriteApplication(HostileInputs& test, const std::string& sKey, const std::string& sMember,
                      const std::string& sFile) {
    WriteFile(test.TempPath(sKey + ".vrmanifest"),
              R"({"applications": [{"launch_type": "url", "url": "hostile://", "app_key": ")" +
                  sKey + "\", \"" + sMember + "\": \"" + test.TempPath(sFile) + "\"}]}");
}

template <size_t unNesting>
void WriteDeepActionManifest(HostileInputs& test) {
    WriteFile(test.TempPath("deep_actions.json"),
              "{\"actions\": " + std::string(unNesting, '[') + std::string(unNesting, ']') + "}");
    WriteApplication(test, "hostile.deep", "action_manifest_path", "deep_actions.json");
}

void AskForDeepActionManifest(HostileInputs& test) {
    test.RunHubCtl({"--appmanifest", test.TempPath("hostile.deep.vrmanifest")});
    EXPECT_EQ(test.Get("/api/actionmanifest?app_key=hostile.deep").nStatus, 404);
}

/// The settings file cannot take it: the change is refused, and the setting stays as it was.
void ChangeASetting(HostileInputs& test) {
    EXPECT_EQ(test.RunHubCtl({"--set-settings-string", "hostile.asked", "yes"}),
              "Error setting hostile.asked\n");
    EXPECT_THAT(test.RunHubCtl({"--settings-string", "hostile.asked"}),
                testing::Not(HasSubstr("hostile.asked=")));
}

bool IsFifo(const std::string& sPath) {
    struct stat status {};
    return lstat(sPath.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
}

/// While the server runs, the settings path becomes a link to a FIFO, as it might to a device. What
/// was saved before stays.
void LinkTheSettingsToAFifoAndChangeASetting(HostileInputs& test) {
    EXPECT_EQ(test.RunHubCtl({"--set-settings-string", "hostile.before", "saved"}),
              "hostile.before=saved\n");
    EXPECT_THAT(ReadFile(test.SettingsPath()), HasSubstr("\"before\" : \"saved\""));
    ASSERT_EQ(mkfifo(test.TempPath("settings.fifo").c_str(), 0600), 0);
    std::filesystem::remove(test.SettingsPath());
    std::filesystem::create_symlink(test.TempPath("settings.fifo"), test.SettingsPath());
    ChangeASetting(test);
    EXPECT_EQ(test.RunHubCtl({"--settings-string", "hostile.before"}), "hostile.before=saved\n");
}

void RegisterApplicationWithAFifoForItsImage(HostileInputs& test) {
    ASSERT_EQ(mkfifo(test.TempPath("image.png").c_str(), 0600), 0);
    WriteApplication(test, "hostile.fifo", "image_path", "image.png");
}

void AskForTheImage(HostileInputs& test) {
    test.RunHubCtl({"--appmanifest", test.TempPath("hostile.fifo.vrmanifest")});
    EXPECT_EQ(test.Get("/api/applications/image?app_key=hostile.fifo").nStatus, 404);
}

const HostileInput_t k_hostileInputs[] = {
    {"ActionManifestNestedDeeperThanAnyOther", WriteDeepActionManifest<k_unDeepNesting>,
     AskForDeepActionManifest, "nested deeper than 256 levels", nullptr},
    {"ActionManifestNestedAsDeepAsAllowed", WriteDeepActionManifest<k_unDeepestAllowed>,
     AskForDeepActionManifest, "Failed to parse action manifest", nullptr},
    {"ApplicationImageThatIsAFifo", RegisterApplicationWithAFifoForItsImage, AskForTheImage,
     "image.png, is no regular file", nullptr},
    {"FifoAtTheSettingsPath",
     [](HostileInputs& test) { ASSERT_EQ(mkfifo(test.SettingsPath().c_str(), 0600), 0); },
     ChangeASetting, "lumetra.vrsettings is no regular file",
     [](HostileInputs& test) { EXPECT_TRUE(IsFifo(test.SettingsPath())); }},
    {"LinkToAnEndlessDeviceAtTheSettingsPath",
     [](HostileInputs& test) {
         std::filesystem::create_directories(test.ConfigPath());
         std::filesystem::create_symlink("/dev/zero", test.SettingsPath());
     },
     ChangeASetting, "lumetra.vrsettings is no regular file",
     [](HostileInputs& test) {
         EXPECT_EQ(std::filesystem::read_symlink(test.SettingsPath()), "/dev/zero");
     }},
    {"LinkToAFifoMadeAtTheSettingsPathWhileTheServerRuns", [](HostileInputs&) {},
     LinkTheSettingsToAFifoAndChangeASetting, "FAILED: No such device",
     [](HostileInputs& test) {
         EXPECT_EQ(std::filesystem::read_symlink(test.SettingsPath()),
                   test.TempPath("settings.fifo"));
         EXPECT_TRUE(IsFifo(test.TempPath("settings.fifo")));
     }},
};

TEST_P(HostileInputs, GiveOneLineAndTakeNoProcessDown) {
    const HostileInput_t& input = GetParam();
    // What the server and the tool hold without the input, some of which meet it as they start.
    StartSystem();
    RunHubCtl({"--settings-string", "lumetra.loglevel"});
    [[maybe_unused]] const uint64_t ulServerWithoutKiB = PeakResidentKiB(ServerProcess().Id());
    const uint64_t ulToolWithoutKiB = std::exchange(m_toolPeaksKiB, {}).at(0);
    ASSERT_GT(ulToolWithoutKiB, 0u);
    ASSERT_EQ(StopServer(), 0);
    // The input meets a system as it first starts, before it has saved its settings.
    std::filesystem::remove(SettingsPath());

    input.prepare(*this);
    StartSystem();
    input.act(*this);
    EXPECT_TRUE(WaitForServerLog(input.pchLine));
    // It lives, and still answers.
    EXPECT_EQ(Get("/api/applications").nStatus, 200);
    EXPECT_FALSE(ServerProcess().HasExited());
#ifndef LUMETRA_THREAD_SANITIZER
    // The thread sanitizer's shadow and its history of every thread and stack, some nine times
    // what the program holds, grow with the first run of each path: the other builds hold this.
    EXPECT_LT(PeakResidentKiB(ServerProcess().Id()), ulServerWithoutKiB + k_ulMostGrowthKiB);
    for (const uint64_t ulToolKiB : m_toolPeaksKiB)
        EXPECT_LT(ulToolKiB, ulToolWithoutKiB + k_ulMostGrowthKiB) << "a hubctl grew";
#endif
    EXPECT_EQ(StopServer(), 0);

    EXPECT_EQ(CountServerLines(input.pchLine), 1u);
    EXPECT_THAT(ReadFile(LogPath("trackhub.txt")), testing::Not(HasSubstr("Assert")));
    std::error_code ignored;
    EXPECT_TRUE(std::filesystem::is_empty(LogPath("dumps"), ignored) || ignored);
    if (input.check)
        input.check(*this);
}

INSTANTIATE_TEST_SUITE_P(, HostileInputs, testing::ValuesIn(k_hostileInputs),
                         [](const auto& info) { return info.param.pchName; });

using HostileInputFloods = HostileInputs;

TEST_F(HostileInputFloods, ADeepManifestAskedForAgainAndAgainGivesItsLineAndThenACount) {
    WriteDeepActionManifest<k_unDeepNesting>(*this);
    StartSystem();
    RunHubCtl({"--appmanifest", TempPath("hostile.deep.vrmanifest")});
    const auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < 30; ++n)
        ASSERT_EQ(Get("/api/actionmanifest?app_key=hostile.deep").nStatus, 404);
    const double flSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(WaitForServerLog("nested deeper than 256 levels"));
    EXPECT_EQ(StopServer(), 0);
    // The first line, then one with the count for each ten seconds.
    EXPECT_LE(CountServerLines("nested deeper than 256 levels"),
              1 + static_cast<size_t>(flSeconds / 10));
}

/// Requests from several clients at once, so that many of the web server's threads meet it.
void AskForDeepActionManifestAtOnce(HostileInputs& test, int nRequests) {
    constexpr int k_nClients = 8;
    std::vector<std::jthread> clients;
    for (int nClient = 0; nClient < k_nClients; ++nClient) {
        clients.emplace_back([&test, nRequests] {
            for (int n = 0; n < nRequests / k_nClients; ++n)
                EXPECT_EQ(test.Get("/api/actionmanifest?app_key=hostile.deep").nStatus, 404);
        });
    }
}

TEST_F(HostileInputFloods, ADeepManifestAskedForHundredsOfTimesCostsTheServerNothingLasting) {
#if defined(LUMETRA_ADDRESS_SANITIZER) || defined(LUMETRA_THREAD_SANITIZER)
    // Its allocator stands in for the C library's, whose keeping of freed blocks this is about,
    // and keeps a cache of its own for each of the web server's threads that a request reaches.
    GTEST_SKIP() << "A sanitizer's allocator keeps what it keeps for each thread";
#endif
    // What a few requests cost once: the web server's threads and their first buffers.
    constexpr uint64_t k_ulMostLastingGrowthBytes = 8 << 20;
    WriteDeepActionManifest<k_unDeepNesting>(*this);
    StartSystem();
    RunHubCtl({"--appmanifest", TempPath("hostile.deep.vrmanifest")});
    AskForDeepActionManifestAtOnce(*this, 64);
    const std::optional<uint64_t> ulAfterTheFirst = GetResidentBytes(ServerProcess().Id());
    ASSERT_TRUE(ulAfterTheFirst);

    AskForDeepActionManifestAtOnce(*this, 800);
    const std::optional<uint64_t> ulAfterAll = GetResidentBytes(ServerProcess().Id());
    ASSERT_TRUE(ulAfterAll);
    EXPECT_LT(*ulAfterAll, *ulAfterTheFirst + k_ulMostLastingGrowthBytes);
    EXPECT_EQ(StopServer(), 0);
}

} // namespace
