// The radio library as a host loads it, over the link program's stand-in, in real processes: the
// host is this program, copied into a runtime folder of the test's own beside a tools folder.

#include "dezedozu/settings/linksettings.h"
#include "support/basestations/stationsimulator.h"
#include "support/childprocess.h"
#include "support/privatefolders.h"
#include "support/programcopy.h"
#include "support/waitfor.h"

#include "os/library.h"
#include "os/process.h"
#include "tandril/basestationwireless.h"
#include "vrcore/json.h"

#include <gtest/gtest.h>
#include <json/value.h>

#include <filesystem>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

/// The host's side: loads the library, answers the parent's lines with the slots' results.
class CHostListener final : public IBaseStationWirelessListener {
public:
    explicit CHostListener(std::string sLogFolder) : m_sLogFolder(std::move(sLogFolder)) {}

    void Log(int nLevel, const char* pchText) override {
        std::string sText(pchText);
        // The parent reads line by line, so a line break left at the end of the text would reach
        // it as an extra empty line.
        while (!sText.empty() && sText.back() == '\n')
            sText.pop_back();
        // The "log " in front keeps a log text from being taken for an answer: Await looks for
        // "status ", "result " or "shut down" at the start of a line.
        support::TellParent("log " + std::to_string(nLevel) + " " + sText);
    }
    void OnFirmwareUpdateProgress(EDFUProgress_t, int, int) override {}
    bool EnableBLERadioMode(const char*) override { return true; }
    void DisableBLERadioMode(const char*) override {}
    std::string GetLogFolder() override { return m_sLogFolder; }

private:
    std::string m_sLogFolder;
};

// Writes the error and its detail as numbers, such as "result 1 225". The parent's Ask cuts the
// first word off and compares "1 225".
std::string ResultLine(const BaseStationWirelessResult_t& result) {
    return "result " + std::to_string(result.eError) + " " + std::to_string(result.nDetail);
}

/// "scan <mode> <seconds> <filter> <candidate>...": the result, then each station as
/// "name address rssi sightings matched" with "-" for no match, separated by ";".
std::string Scan(IBaseStationWireless& radio, std::istringstream& words) {
    int nMode = 0;
    int nSeconds = 0;
    std::string sFilter;
    // Words are split at white space, so a filter is one word and cannot be left out; whatever
    // follows it is a candidate.
    words >> nMode >> nSeconds >> sFilter;
    std::vector<std::string> candidates;
    for (std::string sCandidate; words >> sCandidate;)
        candidates.push_back(sCandidate);
    std::vector<BaseStationScanRecord> records;
    std::string sLine = ResultLine(radio.BS_Scan(sFilter, candidates, nMode, nSeconds, &records));
    // A station's name may itself hold a space, as "FS1-BS 5C1234" does, so the parent compares
    // the text as a whole and does not split it into fields.
    for (const auto& record : records)
        sLine += ";" + record.sName + " " + record.sAddress + " " + std::to_string(record.nRssi) +
                 " " + std::to_string(record.nSightings) + " " +
                 (record.sMatchedCandidate.empty() ? "-" : record.sMatchedCandidate);
    return sLine;
}

/// The station operations that take an address first, by name.
std::string StationOperation(IBaseStationWireless& radio, const std::string& sCommand,
                             std::istringstream& words) {
    std::string sAddress;
    words >> sAddress;
    if (sCommand == "props") {
        int nGeneration = 0;
        uint32_t unMask = 0;
        // The generation is read as decimal before the stream turns to hex for the mask: "2 80"
        // gives generation 2 and mask 0x80, which is 128, the key its value has in the answer.
        words >> nGeneration >> std::hex >> unMask;
        Json::Value properties;
        const auto result =
            radio.BS_ReadProperties(nGeneration, sAddress, 0, unMask, false, &properties);
        return ResultLine(result) + " " + Json_ToCompactString(properties);
    }
    if (sCommand == "power2") {
        int nState = 0;
        words >> nState;
        return ResultLine(radio.BS2_SetPowerState(sAddress, static_cast<EPowerState_t>(nState)));
    }
    if (sCommand == "channel") {
        int nChannel = 0;
        // Read as a whole int and passed on unchecked, so a test can ask for a channel that does
        // not fit a byte, such as 263.
        words >> nChannel;
        return ResultLine(radio.BS2_SetSyncOnBeamChannel(sAddress, nChannel));
    }
    if (sCommand == "identify2")
        return ResultLine(radio.BS2_Identify(sAddress));
    // What is left are the two first-generation commands, which both take a nonce in hex next. A
    // command that is not "identify1" is handled as "power1" from here on.
    uint32_t unNonce = 0;
    words >> std::hex >> unNonce;
    if (sCommand == "identify1")
        return ResultLine(radio.BS1_Identify(sAddress, unNonce));
    int nState = 0;
    // std::hex stays in force on the stream until it is changed, so the state needs std::dec: "10"
    // would otherwise be read as 16.
    words >> std::dec >> nState;
    return ResultLine(
        radio.BS1_PowerManagement(sAddress, unNonce, static_cast<EPowerState_t>(nState)));
}

// Serves the parent until its lines end: the first word of a line picks the call, and each command
// but "cancel" is answered with one line. Log lines may come before an answer. The exit code is 1
// if the library or its entry is not found and 2 if the entry hands out two different objects.
CHILD_PROCESS(RadioHost) {
    auto library = os::CLibrary::Load(arguments.at(0));
    IBaseStationWireless* (*pfnGet)(int) = nullptr;
    if (!library || !library->Bind("PylonRadio_GetBaseStationWirelessInterface", pfnGet))
        return 1;
    IBaseStationWireless* pRadio = pfnGet(0);
    // Asking twice has to give the same object, since the listener and the link are set up on one
    // and used through it afterwards.
    if (pRadio != pfnGet(0))
        return 2;
    CHostListener listener(arguments.at(1));
    // Comes before the loop, so the listener is in place when "init" starts the link and logs
    // about it.
    pRadio->SetListener(&listener);
    std::thread worker;
    while (auto sLine = support::HearParent()) {
        std::istringstream words(*sLine);
        std::string sCommand;
        words >> sCommand;
        if (sCommand == "init")
            support::TellParent("status " + std::to_string(pRadio->Init("")));
        else if (sCommand == "shutdown") {
            // A transfer has ended by now, as the parent heard, but only a join tells this thread.
            if (worker.joinable())
                worker.join();
            // Called after the join, so no transfer is still using the radio while it is shut
            // down.
            pRadio->Shutdown();
            support::TellParent("shut down");
        } else if (sCommand == "install")
            support::TellParent(ResultLine(pRadio->InstallDriver()));
        else if (sCommand == "bs1dfu") {
            int nComponent = 0;
            uint32_t unNonce = 0;
            std::string sPath;
            // The component is decimal and the nonce hex; the path is read as one word, so it must
            // hold no spaces.
            words >> nComponent >> std::hex >> unNonce >> sPath;
            // Assigning to a std::thread that is still joinable ends the program, even if its
            // function has returned, so an earlier transfer is joined first.
            if (worker.joinable())
                worker.join();
            // The transfer blocks until it ends, so it gets a thread of its own and the loop can
            // still hear "cancel". The captures are copies, since the words read from this line
            // are gone once the loop moves on.
            worker = std::thread([=] {
                support::TellParent(ResultLine(pRadio->BS1_PerformDFU(
                    "", unNonce, static_cast<EBaseStationComponent_t>(nComponent), sPath)));
            });
        } else if (sCommand == "cancel")
            pRadio->Cancel();
        else if (sCommand == "scan")
            support::TellParent(Scan(*pRadio, words));
        else
            support::TellParent(StationOperation(*pRadio, sCommand, words));
    }
    // The parent's lines may end without a "shutdown", and destroying a joinable std::thread would
    // end the program.
    if (worker.joinable())
        worker.join();
    return 0;
}

using dezedozu::LinkSettings_t;

class RadioLink : public ::testing::Test, public support::CPrivateFolders {
protected:
    void SetUp() override {
        // The host is a copy of this test program, which runs RadioHost when started with "--child
        // RadioHost".
        support::CopyProgram(os::GetExecutablePath(), HostFolder() + "/radiohost");
        for (const char* pchProgram : {"dezedozu", "linkboxdriver", "linkboxdriver_win10"})
            support::CopyProgram(
                support::BuildPath(std::string("testbin/tools/farspire/bin/linux64/") + pchProgram),
                ToolsFolder() + "/" + pchProgram);
        fs::create_directories(TempPath("path"));
        // The test's own program stands under the name pkexec, and the folder goes to the front of
        // PATH, so a search by name finds it before the system's. Its record is read back from the
        // file that ELEVATE_RECORD names.
        fs::create_symlink(support::BuildPath("testbin/elevate"), TempPath("path/pkexec"));
        SetVariable("PATH", TempPath("path") + ":" + getenv("PATH"));
        SetVariable("ELEVATE_RECORD", TempPath("elevated"));
        SetVariable("LUMETRA_WINDOWS_VERSION", "16");
        fs::create_directories(LogPath());
    }

    std::string HostFolder() const { return TempPath("R/bin/linux64"); }
    std::string ToolsFolder() const { return TempPath("R/tools/farspire/bin/linux64"); }
    std::string ToolFile(std::string_view svName) const {
        return ToolsFolder() + "/" + std::string(svName);
    }

    void Configure(const LinkSettings_t& settings) const {
        ASSERT_TRUE(dezedozu::SaveSettings(ToolsFolder(), settings));
    }

    support::CChildProcess& StartHost() {
        // The two arguments after the child's name are the ones RadioHost reads: the library at 0
        // and the log folder at 1.
        m_host.emplace(
            support::StartProgram({HostFolder() + "/radiohost", "--child", "RadioHost",
                                   support::BuildPath("testbin/pylonradio.so"), LogPath()}));
        return *m_host;
    }

    /// The host's answer to a line, with the log lines before it.
    std::string Ask(const std::string& sLine, std::string_view svAnswer,
                    std::vector<std::string>* pLog = nullptr) {
        // Needs a host from StartHost; without one m_host is empty and must not be dereferenced.
        m_host->WriteLine(sLine);
        return Await(svAnswer, pLog);
    }

    // Passes over lines until one starts with the text asked for and returns the rest of it:
    // "status 111" awaited as "status " gives "111". If the host's lines end first, "(no answer)"
    // is returned, which equals no expected value, so the comparison fails.
    std::string Await(std::string_view svAnswer, std::vector<std::string>* pLog = nullptr) {
        while (auto sLine = m_host->ReadLine()) {
            if (sLine->starts_with(svAnswer))
                return sLine->substr(svAnswer.size());
            if (pLog)
                pLog->push_back(*sLine);
        }
        return "(no answer)";
    }

    // An empty text is found in every line, so asking for one only checks that something was
    // logged.
    static bool Contains(const std::vector<std::string>& log, std::string_view svText) {
        return std::any_of(log.begin(), log.end(), [&](const std::string& sLine) {
            return sLine.find(svText) != sLine.npos;
        });
    }

    /// Whether this test's own link program runs; other tests run theirs.
    bool LinkProgramRuns() const {
        // The name alone would also match a link program of a test running at the same time, so
        // the full path inside this test's folder decides.
        const std::vector<uint32_t> programs = os::FindProcessesByName("dezedozu");
        return std::any_of(programs.begin(), programs.end(), [&](uint32_t unProcess) {
            return os::GetProcessExecutablePath(unProcess) == ToolFile("dezedozu");
        });
    }

    std::optional<support::CChildProcess> m_host;
};

TEST_F(RadioLink, InitRunsTheLinkAndShutdownEndsIt) {
    Configure({});
    // Twelve service logs of 1,000,000 bytes, the first the oldest.
    for (int nLog = 0; nLog < 12; ++nLog) {
        const std::string sPath = LogPath("BTManagerService" + std::to_string(nLog) + ".txt");
        support::WriteFile(sPath, std::string(1'000'000, 'x'));
        // Log 0 gets an age of 24 hours and log 11 one of 13, so the order by age follows the
        // numbers whatever order the files were written in.
        fs::last_write_time(sPath,
                            fs::file_time_type::clock::now() - std::chrono::hours(24 - nLog));
    }
    StartHost();
    std::vector<std::string> log;
    ASSERT_EQ(Ask("init", "status ", &log), "111");
    EXPECT_TRUE(Contains(log, "Found LinkBox Device Address A0C9123456"));
    EXPECT_TRUE(LinkProgramRuns());
    // The link program is sent one message at the start: the seven bytes spelled out here and 28
    // zero bytes, 35 in all. The comparison is with the whole file, so a further message would
    // fail it.
    EXPECT_EQ(
        support::ReadFile(ToolFile("dezedozu-received.txt")), "BS_PM_MESSAGE 02 06 00 FF FF FF FF" +
                                                                  [] {
                                                                      std::string sZeros;
                                                                      for (int nByte = 0;
                                                                           nByte < 28; ++nByte)
                                                                          sZeros += " 00";
                                                                      return sZeros;
                                                                  }() +
                                                                  "\n");
    // While the link runs, the file holds a 3 and the folder that the host's listener gave; after
    // the shutdown below it holds just a 1.
    EXPECT_EQ(support::ReadFile(ToolFile("Logger.txt")), "3\n" + LogPath());
    // Logs 0 and 1, the two oldest, have to be gone and the ten newer ones, 10,000,000 bytes
    // together, still there.
    for (int nLog = 0; nLog < 12; ++nLog)
        EXPECT_EQ(fs::exists(LogPath("BTManagerService" + std::to_string(nLog) + ".txt")),
                  nLog >= 2)
            << nLog;

    Ask("shutdown", "shut down");
    EXPECT_EQ(support::ReadFile(ToolFile("Logger.txt")), "1");
    // Polled, since the program may take a moment to disappear after the host has answered.
    EXPECT_TRUE(support::WaitFor([&] { return !LinkProgramRuns(); }));

    ASSERT_EQ(Ask("init", "status "), "111") << "a second start after a shutdown";
    Ask("shutdown", "shut down");
}

// Runs each row as a whole session with a host of its own. A row changes one setting of the link,
// and the status and a piece of the log show what the radio made of it.
TEST_F(RadioLink, EachFaultOfTheLinkOrItsDriverEndsInItsStatus) {
    struct Case_t {
        const char* pchCase;
        LinkSettings_t settings;
        const char* pchWindowsVersion;
        const char* pchStatus;
        const char* pchLogged;
    };
    // Driver 12.0.1.1049 ends in 108 under version 16 but in 111 under 14, so the driver asked for
    // depends on the system. A version of three parts is an error of its own for the driver, 106,
    // but counts as an old program for the link, 102.
    const Case_t cases[] = {
        {"outdated driver",
         {.sDriverVersion = "12.0.1.1049"},
         "16",
         "108",
         "Driver version is 12.0.1.1049 but should be 12.0.1.1050"},
        {"the older system's driver",
         {.sDriverVersion = "12.0.1.1049"},
         "14",
         "111",
         "Starting Bluetooth Link"},
        {"no driver", {.sDriverVersion = "0.0.0.0"}, "16", "107", "Driver version: 0.0.0.0"},
        {"driver version of three parts", {.sDriverVersion = "12.0.1"}, "16", "106", ""},
        {"no link box", {.bLinkBox = false}, "16", "105", "Linkbox Not Connected"},
        {"old link program", {.sVersion = "1.0.52.9"}, "16", "102", "Version: 1.0.52.9"},
        {"version of three parts", {.sVersion = "1.0.53"}, "16", "102", ""},
        {"newer link program", {.sVersion = "2.0.0.0"}, "16", "111", ""},
        {"stopped link", {.sStatus = "Stopped"}, "16", "112", "was not able to start"},
    };
    for (const Case_t& testCase : cases) {
        // Both the variable and the settings are in place before the row's host starts.
        SetVariable("LUMETRA_WINDOWS_VERSION", testCase.pchWindowsVersion);
        Configure(testCase.settings);
        StartHost();
        std::vector<std::string> log;
        EXPECT_EQ(Ask("init", "status ", &log), testCase.pchStatus)
            << testCase.pchCase << ", after:\n"
            << testing::PrintToString(log);
        EXPECT_TRUE(Contains(log, testCase.pchLogged)) << testCase.pchCase;
        Ask("shutdown", "shut down");
        // The rows share one tools folder, so the link program of this row has to be gone before
        // the next one is configured and started.
        EXPECT_TRUE(support::WaitFor([&] { return !LinkProgramRuns(); })) << testCase.pchCase;
        m_host.reset();
    }
}

TEST_F(RadioLink, InstallDriverBringsTheDriverUpToDate) {
    Configure({.sDriverVersion = "12.0.1.1049"});
    StartHost();
    // Status 108 is the outdated driver, and the radio has to be able to install one from this
    // state, without a running link.
    ASSERT_EQ(Ask("init", "status "), "108");
    EXPECT_EQ(Ask("install", "result "), "0 0");
    // The record holds the installer's path and its arguments, one to a line, and then "--".
    // Arguments joined into one string would show up as a single line.
    EXPECT_EQ(support::ReadFile(TempPath("elevated")),
              ToolFile("linkboxdriver_win10") + "\n/f\n/s\n--\n")
        << "each argument on its own";
    // Asked in the same host and without new settings, so the change from 108 to 111 comes from
    // the installation.
    EXPECT_EQ(Ask("init", "status "), "111");
    EXPECT_EQ(Ask("install", "result "), "1 0") << "a current driver installs nothing";
    EXPECT_EQ(support::ReadFile(TempPath("elevated")),
              ToolFile("linkboxdriver_win10") + "\n/f\n/s\n--\n");
    Ask("shutdown", "shut down");
}

TEST_F(RadioLink, WithoutAToolsFolderNothingRuns) {
    // SetUp has filled the folder, so it is taken away again here, before the host starts.
    fs::remove_all(TempPath("R/tools"));
    StartHost();
    std::vector<std::string> log;
    EXPECT_EQ(Ask("init", "status ", &log), "100");
    EXPECT_TRUE(Contains(log, "Bluetooth Link not found"));
    EXPECT_EQ(Ask("install", "result "), "1 0");
    // The installer is gone as well, so the request has to fail before rights are asked for: no
    // record is written.
    EXPECT_FALSE(fs::exists(TempPath("elevated")));
}

TEST_F(RadioLink, FirstGenerationUpdateRequestKeepsItsNonceOutOfTheLog) {
    Configure({});
    const std::string sImage = TempPath("fw/radio.bin");
    support::WriteFile(sImage, "image");
    StartHost();
    ASSERT_EQ(Ask("init", "status "), "111");
    std::vector<std::string> log;
    // No station simulator answers, so the link program reports the update as failed.
    EXPECT_EQ(Ask("bs1dfu 3 1A2B3C4D " + sImage, "result ", &log), "1 0");
    // The request as the link gets it, built here for its length. The eight asterisks in the log
    // replace eight digits, so the logged length fits the masked text as well.
    const std::string sRequest = "CMD=BASE_STATION_BS_BLE_FOTA 1A2B3C4D " + sImage;
    EXPECT_NE(
        support::ReadFile(ToolFile("dezedozu-received.txt")).find("BaseStationFirmwareUpgrade"),
        std::string::npos);
    EXPECT_TRUE(Contains(log, "Send command: CMD=BASE_STATION_BS_BLE_FOTA ******** " + sImage +
                                  " (length:" + std::to_string(sRequest.size())));
    // Looks through every line collected since the request, not just the one that shows the
    // command.
    EXPECT_FALSE(Contains(log, "1A2B3C4D"));
    // The three are refused for a nonce of 0, for component 1 and for a file that does not exist.
    // A row that ends in a space gets the good image added, so just the nonce or the component is
    // wrong there.
    for (const char* pchRefused :
         {"bs1dfu 3 0 ", "bs1dfu 1 1A2B3C4D ", "bs1dfu 3 1A2B3C4D /no/file"})
        EXPECT_EQ(Ask(pchRefused + (std::string_view(pchRefused).ends_with(' ') ? sImage : ""),
                      "result "),
                  "1 0")
            << pchRefused;
    Ask("shutdown", "shut down");
}

TEST_F(RadioLink, CancelEndsAReplyWait) {
    Configure({.bHangReplies = true});
    const std::string sImage = TempPath("fw/mcu.bin");
    support::WriteFile(sImage, "image");
    StartHost();
    ASSERT_EQ(Ask("init", "status "), "111");
    // Written without waiting, since no answer comes until the cancel below.
    m_host->WriteLine("bs1dfu 2 1A2B3C4D " + sImage);
    // Waits until the link has the request. A cancel sent earlier could come before the wait that
    // it is meant to end.
    ASSERT_TRUE(support::WaitFor([&] {
        return support::ReadFile(ToolFile("dezedozu-received.txt")).find("FirmwareUpgrade") !=
               std::string::npos;
    }));
    // "cancel" has no answer of its own, so the next result line is that of the transfer.
    m_host->WriteLine("cancel");
    // The link never answers; only the cancel ends the wait, long before its 20 s.
    EXPECT_EQ(Await("result ", nullptr), "1 0");
    Ask("shutdown", "shut down");
}

/// Three stations that a host reaches over the link: two of the second generation, one with
/// firmware that knows no standby, and one of the first.
class RadioStations : public RadioLink {
protected:
    static constexpr const char* k_pchOlder = "C0FFEE000012";
    static constexpr const char* k_pchCurrent = "C0FFEE0000FF";
    static constexpr const char* k_pchFirstGeneration = "00A0C9D2AB5C";

    void SetUp() override {
        // Comes first, since it lays out the folders and programs that the rest of this method
        // uses.
        RadioLink::SetUp();
        basestations::StationConfiguration_t older = support::k_nearStation;
        older.ulFirmwareVersion = 3004; // M: 1.4.0
        older.ulRadioVersion = 258;     // R: 1.2.0
        basestations::StationConfiguration_t current = support::k_farStation;
        current.nRssi = -70;
        current.ulFirmwareVersion = 3005; // M: 1.5.0
        current.ulRadioVersion = 258;
        const basestations::StationConfiguration_t firstGeneration{.sName = "FSX-AB5C1234",
                                                                   .sAddress = k_pchFirstGeneration,
                                                                   .nGeneration = 1,
                                                                   .nRssi = -80,
                                                                   .ulFirmwareVersion = 230};
        // The simulator is started before "init", so the stations are there when the link comes
        // up.
        m_simulator.emplace(std::vector{older, current, firstGeneration}, ConfigPath("stations"),
                            TempPath("stations"));
        Configure({});
        StartHost();
        // If this fails, gtest does not run the test's body, so the tests below can count on a
        // running link.
        ASSERT_EQ(Ask("init", "status "), "111");
    }
    // Ends the link while the host and the simulator both still exist; the members are destroyed
    // after this.
    void TearDown() override { Ask("shutdown", "shut down"); }

    std::optional<support::CStationSimulator> m_simulator;
};

TEST_F(RadioStations, AScanMergesSightingsAndStopsAtItsCandidate) {
    Json::Value fading;
    fading["rssi_fading"] = Json::arrayValue;
    // The three sightings are weakened by 0, 1 and 5, which is 6 in all and 2 on average: -60
    // becomes -62, -70 becomes -72 and -80 becomes -82.
    for (const int nFading : {0, -1, -5})
        fading["rssi_fading"].append(nFading);
    m_simulator->SetFaults(fading);
    std::vector<std::string> log;
    // Mode 2 for 7 s with the filter "F" and no candidates, hence the "-" at the end of each
    // station. The first-generation station is set up as FSX-AB5C1234 but listed as "FS1-BS" with
    // the last six digits of that name.
    EXPECT_EQ(Ask("scan 2 7 F", "result ", &log),
              "0 0;FSX-1A2B3C4D C0FFEE000012 -62 3 -;FSX-00C0FFEE C0FFEE0000FF -72 3 -;"
              "FS1-BS 5C1234 00A0C9D2AB5C -82 3 -")
        << "-60, -61 and -65 average to -62, strongest first";
    EXPECT_TRUE(Contains(log, "SCAN -NAME \"F\" -T 6")) << "7 s are 6 units of 1.28 s";
    EXPECT_FALSE(Contains(log, "RESET"));

    // Emptied before each scan, so the checks that follow see the lines of that scan alone.
    log.clear();
    const std::string sStopped = Ask("scan 1 20 FSX- FSX-00C0FFEE", "result ", &log);
    EXPECT_TRUE(sStopped.starts_with("0 0;")) << sStopped;
    // The strength is -70 and not the average of -72, as the one sighting counted is the first,
    // which is not weakened. The candidate's name now stands where "-" stood.
    EXPECT_NE(sStopped.find("C0FFEE0000FF -70 1 FSX-00C0FFEE"), std::string::npos)
        << "stopped at its first sighting: " << sStopped;
    // 20 s are 15.6 units of 1.28 s, rounded up to 16, and the command writes that in hex as 10.
    EXPECT_TRUE(Contains(log, "SCAN -NAME \"FSX-\" -T 10"));
    EXPECT_TRUE(Contains(log, "Stop Scanning."));
    EXPECT_TRUE(Contains(log, " RESET"));

    log.clear();
    // FSX-00C0FFEE is heard but FSX-0BADF00D does not exist. One of two is not enough to stop, so
    // the scan lasts its full 2 s.
    const std::string sWhole = Ask("scan 0 2 FSX- FSX-00C0FFEE FSX-0BADF00D", "result ", &log);
    EXPECT_TRUE(sWhole.starts_with("0 0;")) << sWhole;
    EXPECT_FALSE(Contains(log, "Stop Scanning.")) << "one candidate is never heard";
}

TEST_F(RadioStations, PropertiesAreReadAndCommandsChangeTheStations) {
    // Mask 80 is the single bit 128, yet the value under 256 is returned along with it.
    EXPECT_EQ(Ask(std::string("props ") + k_pchCurrent + " 2 80", "result "),
              R"(0 0 {"128":3005,"256":258})");
    // Mask 7FF0 has the eleven bits from 16 to 16384, and each gives one entry. The entries are
    // sorted as text, so "1024" comes before "128".
    EXPECT_EQ(
        Ask(std::string("props ") + k_pchCurrent + " 2 7FF0", "result "),
        R"(0 0 {"1024":"Farspire","128":3005,"16":"C0FFEE0000FF","16384":5,"2048":"Farspire Base Station 2","256":258,"32":"R: 1.2.0, M: 1.5.0, B: 1.0.0","4096":"FSX-00C0FFEE","512":"0x900000E","64":256,"8192":1})");
    EXPECT_EQ(Ask(std::string("props ") + k_pchFirstGeneration + " 1 3", "result "),
              R"(0 0 {"1":"00A0C9D2AB5C","2":230})");
    // Mask 10 is bit 16, under which the newer station gave its address. The first generation is
    // asked for something it does not have, so the error is 6 and no properties are filled in.
    EXPECT_EQ(Ask(std::string("props ") + k_pchFirstGeneration + " 1 10", "result "), "6 0 null");

    // Standby at M: 1.4.0 is sent as a wake-up and then off.
    EXPECT_EQ(Ask(std::string("power2 ") + k_pchOlder + " 2", "result "), "0 0");
    Json::Value older = m_simulator->GetStation("FSX-1A2B3C4D");
    // The station ends up off, state 0, although state 2 was asked for, and the call still reports
    // success.
    EXPECT_EQ(JsonGetInt32(older, "power_state"), 0);
    EXPECT_EQ(Json_ToCompactString(JsonGetArray(older, "gatt_writes")),
              R"(["power_state 01","power_state 00"])");
    EXPECT_EQ(Ask(std::string("power2 ") + k_pchCurrent + " 2", "result "), "0 0");
    // Firmware 3005 knows standby, so here the station itself holds state 2.
    EXPECT_EQ(JsonGetInt32(m_simulator->GetStation("FSX-00C0FFEE"), "power_state"), 2);

    EXPECT_EQ(Ask(std::string("channel ") + k_pchCurrent + " 7", "result "), "0 0");
    EXPECT_EQ(Ask(std::string("channel ") + k_pchCurrent + " 263", "result "), "1 0")
        << "only the low byte (7) is written, and 7 is no 263";
    EXPECT_EQ(Ask(std::string("channel ") + k_pchCurrent + " 40", "result "), "1 0")
        << "the station refuses a channel it has not";
    EXPECT_EQ(Ask(std::string("identify2 ") + k_pchCurrent, "result "), "0 0");
    // Fetched after all the commands to this station, so the channel of 7 also shows that the
    // requests for 263 and 40 left no other channel behind.
    const Json::Value current = m_simulator->GetStation("FSX-00C0FFEE");
    EXPECT_EQ(JsonGetInt32(current, "channel"), 7);
    EXPECT_EQ(JsonGetInt32(current, "identify_count"), 1);

    std::vector<std::string> log;
    EXPECT_EQ(Ask(std::string("power1 ") + k_pchFirstGeneration + " AB5C1234 2", "result ", &log),
              "0 0");
    // The state command is logged up to the nonce, whose eight digits are masked.
    EXPECT_TRUE(Contains(log, "WRITE_WO_RESP -H 0003 12020001********"))
        << "the nonce stays out of the log";
    // The nonce AB5C1234 travels with its lowest byte first, so a leak would show up in the log in
    // this order.
    EXPECT_FALSE(Contains(log, "34125CAB"));
    EXPECT_EQ(Ask(std::string("identify1 ") + k_pchFirstGeneration + " AB5C1235", "result "), "1 0")
        << "the station checks the nonce";
    // Fetched after both commands: the first has changed the power state, while the one with the
    // wrong nonce was received but not carried out.
    const Json::Value firstGeneration = m_simulator->GetStation("FSX-AB5C1234");
    EXPECT_EQ(JsonGetInt32(firstGeneration, "power_state"), 2);
    // Each command fills 40 hex digits, or 20 bytes, with zeros: 4 digits and 36 zeros, then 8, 8
    // and 24, then 4, 8 and 28.
    EXPECT_EQ(Json_ToCompactString(JsonGetArray(firstGeneration, "gatt_writes")),
              "[\"command 1503" + std::string(36, '0') +
                  "\",\"command 12020001"
                  "34125CAB" +
                  std::string(24, '0') +
                  "\",\"command 2001"
                  "35125CAB" +
                  std::string(28, '0') + "\"]")
        << "the version query, then standby and identify, each with its nonce least "
           "significant byte first";
    EXPECT_EQ(JsonGetInt32(firstGeneration, "identify_count"), 0);

    // The form of the address is checked by itself, with error 5. The next request has a
    // well-formed address and gets as far as looking for the station.
    EXPECT_EQ(Ask("power2 c0ffee000012 1", "result "), "5 0") << "lower case is no address";
    EXPECT_EQ(Ask("identify2 0123456789AB", "result "), "1 225") << "no such station";
    log.clear();
    EXPECT_EQ(Ask(std::string("identify2 ") + k_pchFirstGeneration, "result ", &log), "1 20005")
        << "no control service, also with the services explored";
    EXPECT_TRUE(Contains(log, "-SERVICE_EXPLORE"));
}

} // namespace
