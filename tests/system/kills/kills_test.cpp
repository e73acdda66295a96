// Rounds in which one process of a running system is killed or stopped at a random moment: the
// server, the compositor, a scene application, an overlay application or hubctl. The others must
// go on, or end by themselves when the server is gone, and never wait for ever; the next start
// must need no cleaning, and the user's files must stay whole.
//
// LUMETRA_KILLS_SEED picks the first round's seed (else one from the clock), and
// LUMETRA_KILLS_ROUNDS the number of rounds (else 5). Round N has the seed plus N, and the seed
// alone decides what happens in it, so the seed that a failure prints replays that round alone.
// With LUMETRA_KILLS_LOGS naming a folder, the logs of each failed round are copied into it.

#include "os/process.h"
#include "support/sceneapp/sceneapp.h"
#include "support/system/runningsystem.h"
#include "vrcommon/input/bindingurls.h"
#include "vrcore/json.h"

#include <gmock/gmock.h>

#include <array>
#include <filesystem>
#include <iomanip>
#include <map>
#include <random>
#include <set>

using namespace support;
using namespace vr;
using testing::HasSubstr;

namespace {

enum class EVictim { Server, Compositor, SceneApp, OverlayApp, Tool };
constexpr std::array k_victimNames = {"server", "compositor", "scene application",
                                      "overlay application", "hubctl"};

// What the user has set up before the first round, and what must be there after each.
constexpr char k_pchKeptSetting[] = "kills.kept";
constexpr char k_pchKeptValue[] = "whole";
constexpr char k_pchAppKey[] = "kills.app";
// The user's choice of binding lies in a section named after the application.
constexpr char k_pchBindingSection[] = "kills_app";
const std::string k_sBindingKey =
    BuildCurrentBindingUrl("lumetra_controller", ActionBindingCategory_LumetraInput);
constexpr char k_pchBindingUrl[] = "file:///kept/binding.json";
const Arguments k_playArea = {"--resetroomsetup", "1.7", "0.05", "4"};
constexpr char k_pchPlayAreaSize[] = "live play area size: \n\t3, 4\n";

constexpr os::Duration k_startPatience = 60s + k_patience;
constexpr int k_nToolFailedStart = 255;
constexpr os::Duration k_toolOutputPatience = 2s;

uint64_t ReadNumber(const char* pchVariable, uint64_t ulDefault) {
    const char* pchValue = getenv(pchVariable);
    return pchValue && *pchValue ? std::stoull(pchValue) : ulDefault;
}

Arguments HubCtlArguments(Arguments arguments) {
    arguments.insert(arguments.begin(), RuntimePath("bin/linux64/hubctl"));
    return arguments;
}

/// Runs hubctl to its end, which must come within the test's patience; its output.
std::optional<std::string> RunHubCtl(Arguments arguments, std::optional<int>* pExitCode = nullptr) {
    CChildProcess tool = StartProgram(HubCtlArguments(std::move(arguments)));
    std::string sOutput = tool.ReadAll();
    const std::optional<int> nExitCode = tool.Wait();
    if (pExitCode)
        *pExitCode = nExitCode;
    if (!nExitCode) {
        tool.Kill();
        return std::nullopt;
    }
    return sOutput;
}

std::optional<uint32_t> FindByName(const char* pchName) {
    const std::vector<uint32_t> ids = os::FindProcessesByName(pchName);
    return ids.empty() ? std::nullopt : std::optional(ids.front());
}

/// The one process of that name once the others that raced it to start have ended: a server or
/// compositor that lost its single-instance lock ends at once, and killing it would kill no victim.
std::optional<uint32_t> FindSoleByName(const char* pchName) {
    const std::vector<uint32_t> ids = os::FindProcessesByName(pchName);
    return ids.size() == 1 ? std::optional(ids.front()) : std::nullopt;
}

bool SignalProcess(uint32_t unId, os::ESignal eSignal) {
    auto process = os::CProcess::Open(unId);
    return process && process->Signal(eSignal);
}

/// Makes the test a client of the running server, which then does not end as idle. False where
/// none runs or it is on its way out.
bool KeepTheServer(std::optional<CServerConnection>& keeper) {
    try {
        if (keeper.emplace([] { return true; }).Connect(VRApplication_Utility) == VRInitError_None)
            return true;
    } catch (const std::runtime_error&) {
    }
    keeper.reset();
    return false;
}

/// What the user set up of each universe. The server adds the driver's own setup to it.
Json::Value GetPlayAreas(const Json::Value& universes) {
    Json::Value areas;
    for (const Json::Value& universe : universes) {
        Json::Value& area = areas.append({});
        for (const char* pchMember : {"universeID", "collision_bounds", "play_area", "standing"})
            area[pchMember] = JsonMember(universe, pchMember);
    }
    return areas;
}

/// An application of a round, and how its start went.
class CRoundApp {
public:
    explicit CRoundApp(Arguments commands) : m_app(CSceneApp::Launch(std::move(commands))) {}

    CSceneApp& operator*() { return m_app; }
    CSceneApp* operator->() { return &m_app; }

    /// "ready", or what went wrong. The first call waits for the start, which gives up on a
    /// compositor that does not listen after a minute.
    const std::string& Start(os::CDeadline deadline = k_startPatience) {
        if (m_sStart.empty()) {
            if (std::string sAnswer = m_app.AwaitStart(deadline); sAnswer != "no answer")
                m_sStart = std::move(sAnswer);
            else if (deadline.HasPassed() && !m_app.Process().HasExited())
                return k_sNoAnswer;
            else
                m_sStart = std::move(sAnswer);
        }
        return m_sStart;
    }
    bool IsReady() { return Start() == "ready"; }

private:
    static inline const std::string k_sNoAnswer = "no answer";

    CSceneApp m_app;
    std::string m_sStart; ///< Empty while it starts.
};

/// What one round did, as the summary counts it.
struct Round_t {
    uint64_t ulSeed;
    EVictim eVictim;
    bool bStop;        ///< SIGSTOP first, and then
    bool bKillStopped; ///< SIGKILL, else SIGCONT.
    std::chrono::milliseconds moment;

    explicit Round_t(uint64_t ulRoundSeed) : ulSeed(ulRoundSeed) {
        std::mt19937_64 random(ulRoundSeed);
        eVictim = EVictim(ulRoundSeed % k_victimNames.size());
        bStop = random() % 2;
        bKillStopped = random() % 2;
        moment = std::chrono::milliseconds(random() % 3000);
    }

    bool IsKilled() const { return !bStop || bKillStopped; }
    friend bool IsKilled(const Round_t& round, EVictim eVictim) {
        return round.eVictim == eVictim && round.IsKilled();
    }

    std::string Describe() const {
        return std::string(k_victimNames[size_t(eVictim)]) + (!bStop ? " killed"
                                                              : bKillStopped
                                                                  ? " stopped, then killed"
                                                                  : " stopped, then continued");
    }
};

class Kills : public StoppedSystem {
protected:
    void SetUp() override {
        SetUpUserData();
        m_baseline = ReadUserFiles();
    }

    /// Copies the logs of a failed round below LUMETRA_KILLS_LOGS, where that is set.
    void KeepLogs(uint64_t ulSeed) const {
        if (const char* pchFolder = getenv("LUMETRA_KILLS_LOGS")) {
            const std::filesystem::path copy =
                std::filesystem::path(pchFolder) / std::to_string(ulSeed);
            std::filesystem::create_directories(copy);
            std::filesystem::copy(LogPath(), copy,
                                  std::filesystem::copy_options::overwrite_existing |
                                      std::filesystem::copy_options::recursive);
        }
    }

    /// Returns what the others did.
    std::string RunRound(const Round_t& round);

private:
    /// The files that must be whole, by name; those that do not parse are missing.
    using UserFiles_t = std::map<std::string, Json::Value>;

    void SetUpUserData();
    UserFiles_t ReadUserFiles() const;
    void ExpectUserFilesWhole() const;
    void ExpectNoSaveLeftHalfDoneAfterAStart();
    void ExpectServerKnowsTheUserData();
    void ExpectTheNextServerKnowsTheUserData();

    void Launch();
    void ExpectOnlyKnownProcesses() const;
    std::optional<uint32_t> FindVictim(EVictim eVictim);
    /// False when the victim had already ended.
    bool Signal(EVictim eVictim, uint32_t unId, os::ESignal eSignal);
    void ExpectNobodyWaitsForTheStopped(EVictim eVictim);
    void ExpectTheOthersGoOn(EVictim eVictim, bool bKilled);
    void ExpectEverybodyEndsWithoutTheServer();
    void EndRound(const Round_t& round);
    std::string ReadToolOutput();
    void ExpectNoCrash(const Round_t& round);

    UserFiles_t m_baseline;

    std::optional<CRoundApp> m_scene;
    std::optional<CRoundApp> m_overlay;
    std::optional<CChildProcess> m_tool;
    std::string m_sResult; ///< Of the round, for the summary.
    std::set<std::string> m_seenDumps;
};

void Kills::SetUpUserData() {
    const std::string sManifest = TempPath("kills.vrmanifest");
    Json::Value root;
    Json::Value& entry = root["applications"].append({});
    entry["app_key"] = k_pchAppKey;
    entry["launch_type"] = "binary";
    entry["binary_path_windows"] = "/bin/true";
    entry["strings"]["en_us"]["name"] = "Kept";
    ASSERT_TRUE(Json_WriteFile(sManifest, root));

    StartSystem();
    for (const Arguments& arguments :
         {Arguments{"--set-settings-string", k_pchKeptSetting, k_pchKeptValue},
          Arguments{"--set-settings-string", std::string(k_pchBindingSection) + "." + k_sBindingKey,
                    k_pchBindingUrl},
          Arguments{"--appmanifest", sManifest}, k_playArea}) {
        std::optional<int> nExitCode;
        const std::optional<std::string> sOutput = RunHubCtl(arguments, &nExitCode);
        ASSERT_EQ(nExitCode, 0) << arguments[0] << ": " << sOutput.value_or("");
    }
    ExpectServerKnowsTheUserData();
    ASSERT_EQ(StopServer(), 0);
}

Kills::UserFiles_t Kills::ReadUserFiles() const {
    UserFiles_t files;
    for (const char* pchName : {"lumetra.vrsettings", "chaperone_info.vrchap", "appconfig.json"}) {
        Json::Value value;
        std::string sError;
        if (Json_ParseString(ReadFile(ConfigPath(pchName)), value, &sError) == JsonResult_Ok)
            files[pchName] = value;
    }
    return files;
}

void Kills::ExpectUserFilesWhole() const {
    UserFiles_t files = ReadUserFiles();
    ASSERT_EQ(files.size(), m_baseline.size()) << "a file is missing or does not parse";

    Json::Value& settings = files["lumetra.vrsettings"];
    EXPECT_EQ(JsonGetString(JsonMember(settings, "kills"), "kept"), k_pchKeptValue);
    EXPECT_EQ(JsonGetString(JsonMember(settings, k_pchBindingSection), k_sBindingKey.c_str()),
              k_pchBindingUrl);
    // The rounds write the play area again as it was.
    EXPECT_EQ(GetPlayAreas(files["chaperone_info.vrchap"]["universes"]),
              GetPlayAreas(m_baseline.at("chaperone_info.vrchap")["universes"]));
    EXPECT_EQ(files["appconfig.json"], m_baseline.at("appconfig.json"));

    for (const auto& entry : std::filesystem::directory_iterator(ConfigPath()))
        EXPECT_THAT(entry.path().string(), testing::Not(testing::EndsWith(".bad")));
}

void Kills::ExpectNoSaveLeftHalfDoneAfterAStart() {
    // A save that was killed leaves the file that it wrote, until the next start.
    StartServer();
    EXPECT_EQ(StopServer(), 0);
    for (const auto& entry : std::filesystem::directory_iterator(ConfigPath()))
        EXPECT_THAT(entry.path().string(), testing::Not(testing::EndsWith(".tmp")));
}

void Kills::ExpectServerKnowsTheUserData() {
    EXPECT_THAT(RunHubCtl({"--settings-string", k_pchKeptSetting}).value_or("no answer"),
                HasSubstr(std::string(k_pchKeptSetting) + "=" + k_pchKeptValue));
    const std::string sBinding = std::string(k_pchBindingSection) + "." + k_sBindingKey;
    EXPECT_THAT(RunHubCtl({"--settings-string", sBinding}).value_or("no answer"),
                HasSubstr(sBinding + "=" + k_pchBindingUrl));
    EXPECT_THAT(RunHubCtl({"--dumpapps"}).value_or("no answer"), HasSubstr(k_pchAppKey));
    EXPECT_THAT(RunHubCtl({"--chaperonesetuptest"}).value_or("no answer"),
                HasSubstr(k_pchPlayAreaSize));
}

void Kills::ExpectTheNextServerKnowsTheUserData() {
    // Where every start failed, nobody keeps the round's server, which ends by itself as idle,
    // also between two questions: the test keeps it while it asks, or asks one of its own once
    // that one has gone.
    if (std::optional<CServerConnection> keeper; KeepTheServer(keeper)) {
        ExpectServerKnowsTheUserData();
        return;
    }
    EXPECT_TRUE(WaitFor([] { return !FindByName("trackhub"); }, k_startPatience))
        << "a server that nobody keeps stays";
    StartServer();
    ExpectServerKnowsTheUserData();
    EXPECT_EQ(StopServer(), 0);
}

void Kills::Launch() {
    // The three race to start the server, and the scene application starts the compositor.
    m_scene.emplace(Arguments{"events on"});
    m_overlay.emplace(
        Arguments{"type " + std::to_string(VRApplication_Overlay), "pause", "events on"});
    m_tool.emplace(StartProgram(HubCtlArguments({"--showevents"})));
}

void Kills::ExpectOnlyKnownProcesses() const {
    // Any further process of the system must become a victim too.
    for (const uint32_t unId : os::ListProcessesOfThisSystem()) {
        const std::string sPath = os::GetProcessExecutablePath(unId);
        const std::string sName = sPath.substr(sPath.rfind('/') + 1);
        EXPECT_THAT(sName, testing::AnyOf("trackhub", "scenemixer", "sceneapp", "hubctl", ""));
    }
}

std::optional<uint32_t> Kills::FindVictim(EVictim eVictim) {
    switch (eVictim) {
    case EVictim::Server:
        return FindSoleByName("trackhub");
    case EVictim::Compositor:
        return FindSoleByName("scenemixer");
    case EVictim::SceneApp:
        return (*m_scene)->Process().Id();
    case EVictim::OverlayApp:
        return (*m_overlay)->Process().Id();
    case EVictim::Tool:
        return m_tool->Id();
    }
    return std::nullopt;
}

bool Kills::Signal(EVictim eVictim, uint32_t unId, os::ESignal eSignal) {
    switch (eVictim) {
    case EVictim::SceneApp:
        (*m_scene)->Process().Signal(eSignal);
        return true;
    case EVictim::OverlayApp:
        (*m_overlay)->Process().Signal(eSignal);
        return true;
    case EVictim::Tool:
        m_tool->Signal(eSignal);
        return true;
    default:
        return SignalProcess(unId, eSignal);
    }
}

std::string Kills::RunRound(const Round_t& round) {
    m_sResult = "failed";
    SCOPED_TRACE("round seed " + std::to_string(round.ulSeed) + ": " + round.Describe() +
                 " after " + std::to_string(round.moment.count()) + " ms");
    Launch();
    // Some rounds write the settings and the play area while the victim dies.
    std::optional<CChildProcess> writer;
    if (round.ulSeed % 2)
        writer.emplace(StartProgram(HubCtlArguments(
            {"--set-settings-string", "kills.round", std::to_string(round.ulSeed)})));
    else
        writer.emplace(StartProgram(HubCtlArguments(k_playArea)));

    // The random moment is the point of the round, so it is waited for as it stands.
    os::SleepFor(round.moment);
    // A server or compositor found early in its start may be a second copy, which ends at once
    // beside the one that stays: the victim is the one that still runs when the signal goes.
    std::optional<uint32_t> unVictim;
    const os::ESignal eFirst = round.bStop ? os::ESignal::Stop : os::ESignal::Kill;
    bool bFound = false;
    if (!WaitFor([&] {
            unVictim = FindVictim(round.eVictim);
            if (unVictim && !bFound) {
                bFound = true;
                ExpectOnlyKnownProcesses();
            }
            return unVictim && Signal(round.eVictim, *unVictim, eFirst);
        })) {
        ADD_FAILURE() << k_victimNames[size_t(round.eVictim)] << " never ran";
        return m_sResult;
    }

    if (round.bStop) {
        ExpectNobodyWaitsForTheStopped(round.eVictim);
        EXPECT_TRUE(Signal(round.eVictim, *unVictim,
                           round.bKillStopped ? os::ESignal::Kill : os::ESignal::Continue))
            << k_victimNames[size_t(round.eVictim)];
    }
    static_cast<void>(writer->Wait());

    if (round.IsKilled() && round.eVictim == EVictim::Server)
        ExpectEverybodyEndsWithoutTheServer();
    else
        ExpectTheOthersGoOn(round.eVictim, round.IsKilled());
    EndRound(round);
    ExpectUserFilesWhole();
    ExpectNoSaveLeftHalfDoneAfterAStart();
    ExpectNoCrash(round);
    return m_sResult;
}

void Kills::ExpectNobodyWaitsForTheStopped(EVictim eVictim) {
    // Each must answer, whatever it answers.
    for (const auto& [eApp, pApp] :
         {std::pair(EVictim::SceneApp, &*m_scene), std::pair(EVictim::OverlayApp, &*m_overlay)}) {
        if (eApp == eVictim)
            continue;
        // One that is still starting may wait for the server's answer to its connect, or a
        // minute for the compositor to listen, and so may take longer than the stop; it must go
        // on once the stopped process does.
        const std::string& sStart = pApp->Start(k_patience);
        if (sStart == "ready") {
            (*pApp)->GetStatus();
        } else if (sStart == "no answer") {
            EXPECT_TRUE(eVictim == EVictim::Server || eVictim == EVictim::Compositor)
                << k_victimNames[size_t(eApp)] << " waits";
        }
    }
    std::optional<int> nExitCode;
    RunHubCtl({"--settings-string", k_pchKeptSetting}, &nExitCode);
    EXPECT_TRUE(nExitCode.has_value()) << "hubctl waits for ever";
}

void Kills::ExpectTheOthersGoOn(EVictim eVictim, bool bKilled) {
    const auto isVictim = [&](EVictim eEach) { return bKilled && eEach == eVictim; };
    m_sResult = "the others went on";
    // While one of the system's own processes is gone or hangs, an application may fail its start.
    const auto goesOn = [&](EVictim eApp, CRoundApp& app) {
        if (isVictim(eApp) || app.IsReady())
            return !isVictim(eApp);
        EXPECT_THAT(app.Start(), testing::StartsWith("error"));
        EXPECT_TRUE(eVictim == EVictim::Server || eVictim == EVictim::Compositor) << app.Start();
        EXPECT_EQ(app->Process().Wait(), 1);
        m_sResult = "an application's start failed, the others went on";
        return false;
    };

    // Until an application has started, there may be no server to ask.
    const bool bSceneGoesOn = goesOn(EVictim::SceneApp, *m_scene);
    const bool bOverlayGoesOn = goesOn(EVictim::OverlayApp, *m_overlay);
    ExpectTheNextServerKnowsTheUserData();
    if (bSceneGoesOn) {
        // A killed compositor is started again.
        EXPECT_TRUE(WaitFor([&] {
            const CSceneApp::Status_t status = (*m_scene)->GetStatus();
            return status.eWaitResult == SceneMixerError_None &&
                   status.eSubmitResult == SceneMixerError_None && (*m_scene)->WaitForFrames(2);
        })) << "the scene application's frames do not go on";
    }
    if (bOverlayGoesOn) {
        EXPECT_EQ((*m_overlay)->Send("overlay kills.panel 0"), "0");
    }
    if (!isVictim(EVictim::Tool)) {
        // Its start fails while the server does not answer.
        if (m_tool->HasExited()) {
            EXPECT_EQ(m_tool->Wait(), k_nToolFailedStart);
            EXPECT_EQ(eVictim, EVictim::Server);
            m_sResult = "hubctl's start failed, the others went on";
        }
    }
    // The compositor's watchdog ends it when the server's driver holds its frames for too long,
    // and the scene application then starts another.
    if (eVictim != EVictim::Compositor && eVictim != EVictim::Server && m_scene->IsReady()) {
        EXPECT_TRUE(FindByName("scenemixer"));
    }
}

void Kills::ExpectEverybodyEndsWithoutTheServer() {
    // The connected get a quit event and end. Those still starting fail their start, or start a
    // server of their own and go on with it.
    const auto allEnded = [&] {
        return (*m_scene)->Process().HasExited() && (*m_overlay)->Process().HasExited() &&
               m_tool->HasExited();
    };
    ASSERT_TRUE(WaitFor([&] { return allEnded() || FindByName("trackhub"); }, k_startPatience))
        << "a client waits for ever";
    if (!allEnded()) {
        m_sResult = "another server was started, the others went on";
        return;
    }
    EXPECT_TRUE(WaitFor([] { return os::ListProcessesOfThisSystem().empty(); }))
        << "a process stays without a server";
    m_sResult = "everybody ended";
}

void Kills::EndRound(const Round_t& round) {
    // Asked to terminate, the server asks everybody to quit. Clients that found no server each
    // start one, and all but one of those end at once, having lost the single-instance lock:
    // seen by name, the one that serves is any of them. So each server of the system is asked
    // once, also one that a client still starting starts later.
    std::set<uint32_t> asked;
    static_cast<void>(WaitFor([&] {
        for (const uint32_t unServer : os::FindProcessesByName("trackhub"))
            if (asked.insert(unServer).second)
                SignalProcess(unServer, os::ESignal::Terminate);
        return (*m_scene)->Process().HasExited() && (*m_overlay)->Process().HasExited() &&
               m_tool->HasExited();
    }));
    // Each survivor ends with its own code: 0 after the quit event, or that of a failed start.
    for (const auto& [eApp, pApp] :
         {std::pair(EVictim::SceneApp, &*m_scene), std::pair(EVictim::OverlayApp, &*m_overlay)}) {
        const std::optional<int> nExitCode = (*pApp)->Process().Wait();
        if (!IsKilled(round, eApp)) {
            EXPECT_THAT(nExitCode, testing::Optional(testing::AnyOf(0, 1)))
                << k_victimNames[size_t(eApp)] << " does not end, or crashes";
        }
    }
    const std::optional<int> nToolExitCode = m_tool->Wait();
    if (!IsKilled(round, EVictim::Tool)) {
        EXPECT_THAT(nToolExitCode, testing::Optional(testing::AnyOf(0, k_nToolFailedStart)))
            << "hubctl does not end, or crashes. It printed:\n"
            << ReadToolOutput();
    }
    const bool bAllEnded = WaitFor([] { return os::ListProcessesOfThisSystem().empty(); });
    EXPECT_TRUE(bAllEnded) << "a process stays after the server's end";
    if (!bAllEnded)
        KillProcesses();
    m_scene.reset();
    m_overlay.reset();
    m_tool.reset();
}

std::string Kills::ReadToolOutput() {
    // What it printed last says how far it came: its connect's error, or the events before a hang.
    // The pipe may outlive it in a server that it started, so only what is there is read.
    return m_tool->ReadAll(k_toolOutputPatience);
}

void Kills::ExpectNoCrash(const Round_t& round) {
    // A watchdog may end a process whose peer hangs; nothing else leaves a crash dump.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(LogPath("dumps"), ignored)) {
        if (!m_seenDumps.insert(entry.path().filename()).second)
            continue;
        const std::string sDump = ReadFile(entry.path());
        EXPECT_TRUE(round.bStop && sDump.find("Thread Watchdog Abort") != std::string::npos)
            << sDump.substr(0, sDump.find("\n\n"));
        const std::string sName = entry.path().filename();
        m_sResult += ", a watchdog ended " + sName.substr(0, sName.find('_'));
    }
}

TEST_F(Kills, EveryProcessCanDieOrHangAndTheNextStartNeedsNoCleaning) {
    const uint64_t ulFirstSeed =
        ReadNumber("LUMETRA_KILLS_SEED",
                   std::chrono::steady_clock::now().time_since_epoch().count() % 1000000);
    const uint64_t ulRounds = ReadNumber("LUMETRA_KILLS_ROUNDS", 5);
    const testing::TestResult& result =
        *testing::UnitTest::GetInstance()->current_test_info()->result();
    std::map<std::string, int> outcomes;
    // A failed round does not end the test, so that a long run counts every outcome.
    for (uint64_t ulRound = 0; ulRound < ulRounds; ++ulRound) {
        const Round_t round(ulFirstSeed + ulRound);
        std::cout << "round seed " << round.ulSeed << ": " << round.Describe() << " after "
                  << round.moment.count() << " ms" << std::endl;
        const int nFailuresBefore = result.total_part_count();
        std::string sResult = "failed";
        try {
            sResult = RunRound(round);
        } catch (const std::exception& failure) {
            ADD_FAILURE() << failure.what();
        }
        if (result.total_part_count() != nFailuresBefore) {
            sResult = "failed";
            ADD_FAILURE() << "Replay with LUMETRA_KILLS_SEED=" << round.ulSeed
                          << " LUMETRA_KILLS_ROUNDS=1";
            KillProcesses();
            KeepLogs(round.ulSeed);
        }
        ++outcomes[round.Describe() + ": " + sResult];
    }
    for (const auto& [sOutcome, nCount] : outcomes)
        std::cout << std::setw(5) << nCount << "  " << sOutcome << "\n";
}

} // namespace
