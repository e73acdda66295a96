// The second-generation update as the status app gets it: a host process loads the radio
// library by name, starts the link through Init, and calls BS2_PerformDFU; the link program's
// stand-in and the station simulator run as processes of their own.

#include "basestations/stationconfiguration.h"
#include "dezedozu/settings/linksettings.h"
#include "support/basestations/stationsimulator.h"
#include "support/childprocess.h"
#include "support/privatefolders.h"
#include "support/programcopy.h"

#include "os/library.h"
#include "os/process.h"
#include "tandril/basestationwireless.h"
#include "vrcore/json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Version 3001 lies below the package's 3005, so the bootloader accepts the update. Both fixtures
// keep the name and address given here.
const basestations::StationConfiguration_t k_station{.sName = "FSX-D4E5FF02",
                                                     .sAddress = "A1B2C3D4E5FF",
                                                     .nGeneration = 2,
                                                     .ulHardwareId = 0x900000F,
                                                     .nRssi = -52,
                                                     .ulFirmwareVersion = 3001};

/// Tells the parent each progress report and the log's failure lines.
class CProgressListener final : public IBaseStationWirelessListener {
public:
    void Log(int nLevel, const char* pchText) override {
        // Lines of other levels are dropped, so a log text that reaches the parent was logged at
        // level 3.
        if (nLevel == 3)
            support::TellParent(std::string("error ") + pchText);
    }
    void OnFirmwareUpdateProgress(EDFUProgress_t eStage, int nValue, int nPercent) override {
        // The stage goes out as a number right after the nine characters of "progress ", and the
        // test picks it up there as one digit.
        support::TellParent("progress " + std::to_string(eStage) + " " + std::to_string(nValue) +
                            " " + std::to_string(nPercent));
    }
    bool EnableBLERadioMode(const char*) override { return true; }
    void DisableBLERadioMode(const char*) override {}
    std::string GetLogFolder() override { return {}; }
};

/// ARGUMENTS: the library, the address, the nonce, the package.
CHILD_PROCESS(UpdatingHost) {
    // Returning early sends no result line, and RunHost then answers "(no result)".
    auto library = os::CLibrary::Load(arguments.at(0));
    IBaseStationWireless* (*pfnGet)(int) = nullptr;
    if (!library || !library->Bind("PylonRadio_GetBaseStationWirelessInterface", pfnGet))
        return 1;
    IBaseStationWireless* pRadio = pfnGet(0);
    CProgressListener listener;
    // Set before Init, so that a failure logged during the start reaches the parent too. The radio
    // is given the listener's address, so the listener has to live until Shutdown.
    pRadio->SetListener(&listener);
    support::TellParent("status " + std::to_string(pRadio->Init("")));
    // The update is tried whatever status Init gave. std::stoi reads back the decimal text that
    // RunHost makes from the int32_t nonce, a negative one included.
    const BaseStationWirelessResult_t result =
        pRadio->BS2_PerformDFU(arguments.at(1), std::stoi(arguments.at(2)), arguments.at(3), true);
    support::TellParent("result " + std::to_string(result.eError) + " " +
                        std::to_string(result.nDetail));
    pRadio->Shutdown();
    return 0;
}

// Gives each test a runtime folder R, with the host in bin/linux64 and the link's programs under
// tools, and a simulated station. The host is a second process, so a test judges by the lines it
// sends and the state the simulator reports.
class UpdatingHost : public ::testing::Test, public support::CPrivateFolders {
protected:
    void SetUp() override {
        // Reads m_station here and not in a constructor, so a derived fixture's constructor can
        // still change the station first.
        m_simulator.emplace(std::vector{m_station}, ConfigPath("stations"), TempPath("stations"));
        const std::string sHostFolder = TempPath("R/bin/linux64");
        const std::string sTools = TempPath("R/tools/farspire/bin/linux64");
        // The host is a copy of this test program; "--child UpdatingHost" makes the copy run the
        // child process above.
        support::CopyProgram(os::GetExecutablePath(), sHostFolder + "/host");
        for (const char* pchProgram : {"dezedozu", "linkboxdriver", "linkboxdriver_win10"})
            support::CopyProgram(
                support::BuildPath(std::string("testbin/tools/farspire/bin/linux64/") + pchProgram),
                sTools + "/" + pchProgram);
        ASSERT_TRUE(dezedozu::SaveSettings(sTools, {}));
        SetVariable("LUMETRA_WINDOWS_VERSION", "16");
    }

    /// The host's lines until its result, which is returned.
    std::string RunHost(int32_t nNonce, const std::string& sPackage,
                        std::vector<std::string>* pLines) {
        // The order after the child's name is the one the child reads with arguments.at: library
        // 0, address 1, nonce 2, package 3.
        auto host =
            support::StartProgram({TempPath("R/bin/linux64/host"), "--child", "UpdatingHost",
                                   support::BuildPath("testbin/pylonradio.so"), k_station.sAddress,
                                   std::to_string(nNonce), sPackage});
        while (auto sLine = host.ReadLine()) {
            // Seven characters are cut, so "result 7 20013" is returned as "7 20013". The lines
            // before it are kept for the caller in their order.
            if (sLine->starts_with("result "))
                return sLine->substr(7);
            pLines->push_back(*sLine);
        }
        // The host's lines ended without a result, as when the library could not be loaded.
        return "(no result)";
    }

    basestations::StationConfiguration_t m_station = k_station;
    std::optional<support::CStationSimulator> m_simulator;
};

/// A station that already runs firmware newer than the package.
class UpdatingANewerStation : public UpdatingHost {
protected:
    // Runs before SetUp, which hands the changed station to the simulator. 3009 is above the
    // package's 3005.
    UpdatingANewerStation() { m_station.ulFirmwareVersion = 3009; }
};

TEST_F(UpdatingHost, UpdatesTheStationThroughTheLoadedLibrary) {
    const std::string sPackage = support::BuildPath(
        "runtime/drivers/null/resources/firmware/basestation2_firmware_3005.zip");
    std::vector<std::string> lines;
    const std::string sResult = RunHost(basestations::GetStationNonce(k_station), sPackage, &lines);
    // The link program's pipe may come after the radio's first try, whose failure is logged.
    const auto status = std::ranges::find_if(
        lines, [](const std::string& sLine) { return sLine.starts_with("status "); });
    ASSERT_NE(status, lines.end());
    EXPECT_EQ(*status, "status 111");
    EXPECT_EQ(sResult, "0 0") << "found back under its own address";
    EXPECT_EQ(JsonGetUint32(m_simulator->GetStation(k_station.sName), "firmware_version"), 3005u);
    EXPECT_FALSE(JsonGetBool(m_simulator->GetStation(k_station.sName), "update_mode"));

    // Keeps a stage only where it differs from the one before: reports 1, 1, 2, 3, 3 give 1, 2, 3.
    // A return to an earlier stage would show up as an extra entry and fail the comparison.
    std::vector<std::string> stages;
    for (const std::string& sLine : lines) {
        if (sLine.starts_with("progress ") &&
            (stages.empty() || stages.back() != sLine.substr(9, 1)))
            stages.push_back(sLine.substr(9, 1));
    }
    EXPECT_EQ(stages, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "progress 3 98304 100"), lines.end());
}

TEST_F(UpdatingANewerStation, TheBootloaderRefusesTheOlderPackageWithTheVersionError) {
    const std::string sPackage = support::BuildPath(
        "runtime/drivers/null/resources/firmware/basestation2_firmware_3005.zip");
    std::vector<std::string> lines;
    const std::string sResult = RunHost(basestations::GetStationNonce(m_station), sPackage, &lines);
    // The version refused, and the link's own code for the bootloader's extended error 0x0B.
    EXPECT_EQ(sResult, "7 20013");
    // The library's log names it.
    const auto isVersionFailure = [](const std::string& sLine) {
        return sLine.find("PerformDFU: Failed in state: ") != std::string::npos &&
               sLine.find("(vl2_error: DezeDozuError_DFUError_FWVersionFailure)") !=
                   std::string::npos;
    };
    // Counted and not just searched for, so a second report of the same failure would also fail
    // the test.
    EXPECT_EQ(std::ranges::count_if(lines, isVersionFailure), 1);
    const Json::Value station = m_simulator->GetStation(m_station.sName);
    EXPECT_EQ(JsonGetUint32(station, "firmware_version"), 3009u);
    EXPECT_EQ(JsonGetUint32(station, "received_bytes"), 0u) << "no byte of the image was sent";
}

} // namespace
