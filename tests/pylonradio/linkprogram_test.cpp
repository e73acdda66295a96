// The radio library as a host loads it, over the link program's stand-in, in real processes: the
// host is this program, copied into a runtime folder of the test's own beside a tools folder.

#include "dezedozu/settings/linksettings.h"
#include "support/childprocess.h"
#include "support/privatefolders.h"
#include "support/waitfor.h"

#include "os/library.h"
#include "os/process.h"
#include "tandril/basestationwireless.h"

#include <gtest/gtest.h>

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
        while (!sText.empty() && sText.back() == '\n')
            sText.pop_back();
        support::TellParent("log " + std::to_string(nLevel) + " " + sText);
    }
    void OnFirmwareUpdateProgress(EDFUProgress_t, int, int) override {}
    bool EnableBLERadioMode(const char*) override { return true; }
    void DisableBLERadioMode(const char*) override {}
    std::string GetLogFolder() override { return m_sLogFolder; }

private:
    std::string m_sLogFolder;
};

std::string ResultLine(const BaseStationWirelessResult_t& result) {
    return "result " + std::to_string(result.eError) + " " + std::to_string(result.nDetail);
}

CHILD_PROCESS(RadioHost) {
    auto library = os::CLibrary::Load(arguments.at(0));
    IBaseStationWireless* (*pfnGet)(int) = nullptr;
    if (!library || !library->Bind("PylonRadio_GetBaseStationWirelessInterface", pfnGet))
        return 1;
    IBaseStationWireless* pRadio = pfnGet(0);
    if (pRadio != pfnGet(0))
        return 2;
    CHostListener listener(arguments.at(1));
    pRadio->SetListener(&listener);
    std::thread worker;
    while (auto sLine = support::HearParent()) {
        std::istringstream words(*sLine);
        std::string sCommand;
        words >> sCommand;
        if (sCommand == "init")
            support::TellParent("status " + std::to_string(pRadio->Init("")));
        else if (sCommand == "shutdown") {
            pRadio->Shutdown();
            support::TellParent("shut down");
        } else if (sCommand == "install")
            support::TellParent(ResultLine(pRadio->InstallDriver()));
        else if (sCommand == "bs1dfu") {
            int nComponent = 0;
            uint32_t unNonce = 0;
            std::string sPath;
            words >> nComponent >> std::hex >> unNonce >> sPath;
            if (worker.joinable())
                worker.join();
            worker = std::thread([=] {
                support::TellParent(ResultLine(pRadio->BS1_PerformDFU(
                    "", unNonce, static_cast<EBaseStationComponent_t>(nComponent), sPath)));
            });
        } else if (sCommand == "cancel")
            pRadio->Cancel();
    }
    if (worker.joinable())
        worker.join();
    return 0;
}

using dezedozu::LinkSettings_t;

class RadioLink : public ::testing::Test, public support::CPrivateFolders {
protected:
    void SetUp() override {
        fs::create_directories(HostFolder());
        fs::copy_file(os::GetExecutablePath(), HostFolder() + "/radiohost");
        fs::create_directories(ToolsFolder());
        for (const char* pchProgram : {"dezedozu", "linkboxdriver", "linkboxdriver_win10"})
            fs::copy_file(
                support::BuildPath(std::string("testbin/tools/farspire/bin/linux64/") + pchProgram),
                ToolsFolder() + "/" + pchProgram);
        fs::create_directories(TempPath("path"));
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
        m_host.emplace(
            support::StartProgram({HostFolder() + "/radiohost", "--child", "RadioHost",
                                   support::BuildPath("testbin/pylonradio.so"), LogPath()}));
        return *m_host;
    }

    /// The host's answer to a line, with the log lines before it.
    std::string Ask(const std::string& sLine, std::string_view svAnswer,
                    std::vector<std::string>* pLog = nullptr) {
        m_host->WriteLine(sLine);
        return Await(svAnswer, pLog);
    }

    std::string Await(std::string_view svAnswer, std::vector<std::string>* pLog = nullptr) {
        while (auto sLine = m_host->ReadLine()) {
            if (sLine->starts_with(svAnswer))
                return sLine->substr(svAnswer.size());
            if (pLog)
                pLog->push_back(*sLine);
        }
        return "(no answer)";
    }

    static bool Contains(const std::vector<std::string>& log, std::string_view svText) {
        return std::any_of(log.begin(), log.end(), [&](const std::string& sLine) {
            return sLine.find(svText) != sLine.npos;
        });
    }

    static bool LinkProgramRuns() { return !os::FindProcessesByName("dezedozu").empty(); }

    std::optional<support::CChildProcess> m_host;
};

TEST_F(RadioLink, InitRunsTheLinkAndShutdownEndsIt) {
    Configure({});
    // Twelve service logs of 1,000,000 bytes, the first the oldest.
    for (int nLog = 0; nLog < 12; ++nLog) {
        const std::string sPath = LogPath("BTManagerService" + std::to_string(nLog) + ".txt");
        support::WriteFile(sPath, std::string(1'000'000, 'x'));
        fs::last_write_time(sPath,
                            fs::file_time_type::clock::now() - std::chrono::hours(24 - nLog));
    }
    StartHost();
    std::vector<std::string> log;
    ASSERT_EQ(Ask("init", "status ", &log), "111");
    EXPECT_TRUE(Contains(log, "Found LinkBox Device Address A0C9123456"));
    EXPECT_TRUE(LinkProgramRuns());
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
    EXPECT_EQ(support::ReadFile(ToolFile("Logger.txt")), "3\n" + LogPath());
    for (int nLog = 0; nLog < 12; ++nLog)
        EXPECT_EQ(fs::exists(LogPath("BTManagerService" + std::to_string(nLog) + ".txt")),
                  nLog >= 2)
            << nLog;

    Ask("shutdown", "shut down");
    EXPECT_EQ(support::ReadFile(ToolFile("Logger.txt")), "1");
    EXPECT_TRUE(support::WaitFor([] { return !LinkProgramRuns(); }));

    ASSERT_EQ(Ask("init", "status "), "111") << "a second start after a shutdown";
    Ask("shutdown", "shut down");
}

TEST_F(RadioLink, EachFaultOfTheLinkOrItsDriverEndsInItsStatus) {
    struct Case_t {
        const char* pchCase;
        LinkSettings_t settings;
        const char* pchWindowsVersion;
        const char* pchStatus;
        const char* pchLogged;
    };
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
        SetVariable("LUMETRA_WINDOWS_VERSION", testCase.pchWindowsVersion);
        Configure(testCase.settings);
        StartHost();
        std::vector<std::string> log;
        EXPECT_EQ(Ask("init", "status ", &log), testCase.pchStatus) << testCase.pchCase;
        EXPECT_TRUE(Contains(log, testCase.pchLogged)) << testCase.pchCase;
        Ask("shutdown", "shut down");
        EXPECT_TRUE(support::WaitFor([] { return !LinkProgramRuns(); })) << testCase.pchCase;
        m_host.reset();
    }
}

TEST_F(RadioLink, InstallDriverBringsTheDriverUpToDate) {
    Configure({.sDriverVersion = "12.0.1.1049"});
    StartHost();
    ASSERT_EQ(Ask("init", "status "), "108");
    EXPECT_EQ(Ask("install", "result "), "0 0");
    EXPECT_EQ(support::ReadFile(TempPath("elevated")),
              ToolFile("linkboxdriver_win10") + "\n/f\n/s\n--\n")
        << "each argument on its own";
    EXPECT_EQ(Ask("init", "status "), "111");
    EXPECT_EQ(Ask("install", "result "), "1 0") << "a current driver installs nothing";
    EXPECT_EQ(support::ReadFile(TempPath("elevated")),
              ToolFile("linkboxdriver_win10") + "\n/f\n/s\n--\n");
    Ask("shutdown", "shut down");
}

TEST_F(RadioLink, WithoutAToolsFolderNothingRuns) {
    fs::remove_all(TempPath("R/tools"));
    StartHost();
    std::vector<std::string> log;
    EXPECT_EQ(Ask("init", "status ", &log), "100");
    EXPECT_TRUE(Contains(log, "Bluetooth Link not found"));
    EXPECT_EQ(Ask("install", "result "), "1 0");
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
    const std::string sRequest = "CMD=BASE_STATION_BS_BLE_FOTA 1A2B3C4D " + sImage;
    EXPECT_NE(
        support::ReadFile(ToolFile("dezedozu-received.txt")).find("BaseStationFirmwareUpgrade"),
        std::string::npos);
    EXPECT_TRUE(Contains(log, "Send command: CMD=BASE_STATION_BS_BLE_FOTA ******** " + sImage +
                                  " (length:" + std::to_string(sRequest.size())));
    EXPECT_FALSE(Contains(log, "1A2B3C4D"));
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
    m_host->WriteLine("bs1dfu 2 1A2B3C4D " + sImage);
    ASSERT_TRUE(support::WaitFor([&] {
        return support::ReadFile(ToolFile("dezedozu-received.txt")).find("FirmwareUpgrade") !=
               std::string::npos;
    }));
    m_host->WriteLine("cancel");
    // The link never answers; only the cancel ends the wait, long before its 20 s.
    EXPECT_EQ(Await("result ", nullptr), "1 0");
    Ask("shutdown", "shut down");
}

} // namespace
