// The second-generation firmware update, over the link program's stand-in and the station
// simulator's bootloader, each in its own process, with packages from the package generator.

#include "pylonradio/htcdezedozuclient.h"
#include "pylonradio/nordicdfu.h"
#include "pylonradio/protocol/dezedozuerror.h"

#include "basestations/stationconfiguration.h"
#include "support/basestations/stationsimulator.h"
#include "support/childprocess.h"
#include "support/privatefolders.h"
#include "support/programcopy.h"
#include "support/waitfor.h"

#include "vrcore/json.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <regex>
#include <thread>

namespace {

using namespace pylonradio;
namespace fs = std::filesystem;

/// A station whose bootloader address wraps its last byte: A1B2C3D4E5FF reboots as ...E500.
const basestations::StationConfiguration_t k_station{.sName = "FSX-D4E5FF01",
                                                     .sAddress = "A1B2C3D4E5FF",
                                                     .nGeneration = 2,
                                                     .ulHardwareId = 0x900000F,
                                                     .nChannel = 3,
                                                     .nRssi = -55,
                                                     .ulFirmwareVersion = 3001,
                                                     .ulRadioVersion = 600};
// Only the last byte counts up: FF plus 1 leaves 00, and nothing is carried into the E5 before it.
constexpr const char* k_pchBootloaderAddress = "A1B2C3D4E500";
// 13288 bytes: three whole objects of 4096 and a last one of 1000, so the transfer covers full and
// short objects.
constexpr size_t k_unImageBytes = 3 * 4096 + 1000;

// One call of the listener. The tests compare stages as numbers, so they rely on the enumeration
// being in the order of the update.
struct Progress_t {
    EDFUProgress_t eStage;
    int nValue;
    int nPercent;
};

/// Called on the update's thread; the test reads it on its own.
class RecordingListener final : public IBaseStationWirelessListener {
public:
    void Log(int, const char* pchText) override {
        std::lock_guard lock(m_mutex);
        m_sLog += pchText;
    }
    // Kept in the order of arrival, which the test of the whole update depends on.
    void OnFirmwareUpdateProgress(EDFUProgress_t eStage, int nValue, int nPercent) override {
        std::lock_guard lock(m_mutex);
        m_progress.push_back({eStage, nValue, nPercent});
    }
    bool EnableBLERadioMode(const char*) override { return true; }
    void DisableBLERadioMode(const char*) override {}
    std::string GetLogFolder() override { return {}; }
    // Both records are emptied under one lock, so no callback can fall between the two.
    void Clear() {
        std::lock_guard lock(m_mutex);
        m_sLog.clear();
        m_progress.clear();
    }
    // Returns a copy made under the lock, so a test can search it while the update's thread goes
    // on logging.
    std::string Text() {
        std::lock_guard lock(m_mutex);
        return m_sLog;
    }
    // A copy for the same reason as in Text; a reference would be read without the lock.
    std::vector<Progress_t> Progress() {
        std::lock_guard lock(m_mutex);
        return m_progress;
    }

private:
    std::mutex m_mutex;
    std::string m_sLog;
    std::vector<Progress_t> m_progress;
};

// Brings up the stations, the link and the client before each test, and keeps the test image both
// in memory and on disk. Packages are made from the file, and Flash is compared with the copy in
// memory, so a match proves the whole way from package to station.
class UpdateOverStations : public ::testing::Test, public support::CPrivateFolders {
protected:
    void SetUp() override {
        // A second station is on the air, so the update has to pick out its target.
        m_simulator.emplace(std::vector{k_station, support::k_nearStation}, ConfigPath("stations"),
                            TempPath("stations"));
        support::CopyProgram(support::BuildPath("testbin/tools/farspire/bin/linux64/dezedozu"),
                             TempPath("link/dezedozu"));
        // No switches are set, so the link behaves as usual; faults in these tests are put on the
        // stations.
        support::WriteFile(TempPath("link/dezedozu-sim.json"), "{}");
        m_link.emplace(support::StartProgram({TempPath("link/dezedozu"), "-start"}));
        Client().SetListener(&m_listener);
        // A fatal failure in SetUp keeps the test body from running without a link.
        ASSERT_TRUE(Client().InitLinkToService(TempPath("link")));
        m_image.resize(k_unImageBytes);
        for (size_t unByte = 0; unByte < m_image.size(); ++unByte)
            m_image[unByte] = static_cast<uint8_t>(unByte * 7 + unByte / 251);
        // The generator is a process of its own and takes the image from a file.
        support::WriteFile(
            TempPath("image.bin"),
            std::string_view(reinterpret_cast<const char*>(m_image.data()), m_image.size()));
    }
    void TearDown() override {
        // Same order as at the link's other tests: the client lets go of the link, then of the
        // listener, and only then does the process end.
        Client().Shutdown();
        Client().SetListener(nullptr);
        m_link.reset();
    }
    static CHTCDezeDozuClient& Client() { return CHTCDezeDozuClient::Instance(); }

    /// A package of the test's image made by the generator, with its extra arguments.
    std::string MakePackage(const std::string& sName, uint32_t unVersion,
                            support::Arguments extra = {}) {
        const std::string sPath = TempPath(sName);
        support::Arguments arguments{support::BuildPath("testbin/dfutool"),
                                     sPath,
                                     "--version",
                                     std::to_string(unVersion),
                                     "--image",
                                     TempPath("image.bin")};
        // The extra arguments go last, after those that every package needs.
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        // An ASSERT cannot stand in a function that returns a value, so a failed generator is
        // recorded here and the path is returned all the same.
        EXPECT_EQ(support::StartProgram(arguments).Wait(), 0) << sName;
        return sPath;
    }

    // Reads the file that the simulator keeps for the station, so the check does not depend on
    // what the client reports.
    std::vector<uint8_t> Flash() const {
        const std::string sFlash =
            support::ReadFile(TempPath("stations/" + k_station.sName + ".flash"));
        return {sFlash.begin(), sFlash.end()};
    }

    /// The command texts that the client wrote, in order.
    std::vector<std::string> Commands() {
        // The four hex digits are the command's tag. Leaving them out of the captured part lets
        // two writes of the same command compare equal.
        static const std::regex k_command("VL2_WriteCommand: ::FSX::[0-9A-F]{4} ([^\n]*)");
        std::vector<std::string> commands;
        // The regex iterators point into this string, so it needs a name and must live as long as
        // the loop.
        const std::string sLog = m_listener.Text();
        for (std::sregex_iterator it(sLog.begin(), sLog.end(), k_command);
             it != std::sregex_iterator(); ++it)
            commands.push_back((*it)[1].str());
        return commands;
    }

    // Members are destroyed in reverse order, the listener before the processes, which is one more
    // reason for TearDown to detach it.
    std::optional<support::CStationSimulator> m_simulator;
    std::optional<support::CChildProcess> m_link;
    RecordingListener m_listener;
    // The bytes that the station's flash must equal after a successful update.
    std::vector<uint8_t> m_image;
};

TEST_F(UpdateOverStations, PairsRebootsIntoTheBootloaderAndFlashesThePackagesImage) {
    const std::string sPackage = MakePackage("update.zip", 3005);
    const int32_t nNonce = basestations::GetStationNonce(k_station);
    // Called by the station's own address, with its nonce, while it still runs its normal
    // firmware.
    const auto result = Client().BS2_PerformDFU(k_station.sAddress, nNonce, sPackage, true);
    EXPECT_EQ(result.eError, BaseStationWireless_Success);
    EXPECT_EQ(result.nDetail, DezeDozuError_Success) << "found back under its own address";

    EXPECT_EQ(Flash(), m_image) << "the station runs what the package holds";
    const Json::Value station = m_simulator->GetStation(k_station.sName);
    // The station started at 3001, so this version can only come from the package.
    EXPECT_EQ(JsonGetUint32(station, "firmware_version"), 3005u);
    EXPECT_FALSE(JsonGetBool(station, "update_mode")) << "back under its own address";

    const std::vector<std::string> commands = Commands();
    const auto Index = [&commands](const std::string& sCommand) {
        return std::find(commands.begin(), commands.end(), sCommand) - commands.begin();
    };
    // The buttonless entry's handle is the station's; its request is the one byte 01.
    static const std::regex k_enter("WRITE_W_RESP -H [0-9A-F]{4} 01");
    // The handle is not known beforehand, so the write is found by its pattern. Without a match
    // the position equals the number of commands.
    const auto unFirstWrite = std::find_if(commands.begin(), commands.end(),
                                           [](const std::string& sCommand) {
                                               return std::regex_match(sCommand, k_enter);
                                           }) -
                              commands.begin();
    // Guards the two indexes below and fails if the write was not found. The cast is there because
    // the difference of iterators is signed.
    ASSERT_LT(unFirstWrite + 2, static_cast<long>(commands.size()));
    // The station refuses the request until it is paired, so the client pairs and sends the very
    // same write again. The log shows stars in place of the nonce.
    EXPECT_EQ(commands[unFirstWrite + 1], "PAIR -NONCE ******") << "refused, then paired";
    EXPECT_EQ(commands[unFirstWrite + 2], commands[unFirstWrite]);
    EXPECT_LT(unFirstWrite + 2,
              Index("CONNECT -ADDR_TYPE RANDOM -SV_TO 190 -CON_MIN 6 -CON_MAX 6 -T 10 -ADDR " +
                    std::string(k_pchBootloaderAddress)));
    EXPECT_EQ(m_listener.Text().find(std::to_string(nNonce)), std::string::npos)
        << "the nonce never reaches the log";
    EXPECT_NE(m_listener.Text().find("[DFU] [Bootloader Mode] [Authentication] "),
              std::string::npos);

    // Stages in order: the init packet within 0-10 %, the image within 10-100 %, the search.
    ASSERT_FALSE(m_listener.Progress().empty());
    // Progress returns a copy, which is why it was checked for being empty first: front needs at
    // least one entry.
    EXPECT_EQ(m_listener.Progress().front().eStage, DFUProgress_UpdateStarted);
    int nLastStage = 0;
    int nLastPercent = 0;
    // The loop keeps the returned copy alive until it ends.
    for (const Progress_t& progress : m_listener.Progress()) {
        EXPECT_GE(progress.eStage, nLastStage);
        // The percentage runs on across the stages and does not start again with each one.
        EXPECT_GE(progress.nPercent, nLastPercent);
        // 10 is the end of this stage and the start of the next, so both checks allow it.
        if (progress.eStage == DFUProgress_InitPacket) {
            EXPECT_LE(progress.nPercent, 10);
        }
        if (progress.eStage == DFUProgress_FirmwareImage) {
            EXPECT_GE(progress.nPercent, 10);
        }
        nLastStage = progress.eStage;
        nLastPercent = progress.nPercent;
    }
    EXPECT_EQ(m_listener.Progress().back().eStage, DFUProgress_SearchEnded);
    // Holds the percentage of the last call, the one that ended the search.
    EXPECT_EQ(nLastPercent, 100);
}

TEST_F(UpdateOverStations, ADroppedLinkIsContinuedFromTheLastWholeObject) {
    const std::string sPackage = MakePackage("update.zip", 3005);
    Json::Value faults;
    // 4196 is 4096 + 100: the link goes away 100 bytes into the second object, when only the first
    // is complete.
    faults["dfu_drop_after"] = 4196;
    m_simulator->SetFaults(faults);
    const auto dropped = Client().BS2_PerformDFU(
        k_station.sAddress, basestations::GetStationNonce(k_station), sPackage, true);
    EXPECT_EQ(dropped.eError, BaseStationWireless_Error);
    EXPECT_NE(m_listener.Text().find("Failed in state: 17"), std::string::npos)
        << "the checksum request finds the link gone";
    // The station stays in its bootloader, so from here on it answers under the bootloader's
    // address.
    EXPECT_TRUE(JsonGetBool(m_simulator->GetStation(k_station.sName), "update_mode"));

    // What the bootloader holds is on disk: it outlives the simulator too.
    m_simulator->Restart();
    // The searches below must not find lines of the run that was cut off.
    m_listener.Clear();
    // A station already in update mode is called by its bootloader address, with -1 where the
    // nonce would be and false as the last argument.
    const auto resumed = Client().BS2_PerformDFU(k_pchBootloaderAddress, -1, sPackage, false);
    EXPECT_EQ(resumed.nDetail, DezeDozuError_Success) << m_listener.Text();
    EXPECT_NE(m_listener.Text().find("Existing Bootloader mode."), std::string::npos);
    // Searching from here passes over the progress lines of the init packet.
    const size_t unResume = m_listener.Text().find("Selecting Data Packet:");
    ASSERT_NE(unResume, std::string::npos);
    const size_t unFirstObject = m_listener.Text().find("Progress: ", unResume);
    // 27 is the length of the expected line with its line feed. 4096 of 13288 is 30.8 %, cut to
    // 30. This is the share of the image alone, not the listener's percentage, in which the image
    // starts at 10.
    EXPECT_EQ(m_listener.Text().substr(unFirstObject, 27), "Progress: 30% (4096/13288)\n")
        << "the first object stays, the second is created anew";
    EXPECT_EQ(Flash(), m_image);
}

TEST_F(UpdateOverStations, TheBootloaderRefusesADowngradeAndAnObjectThatArrivedDamaged) {
    // One below the station's 3001, so the version is the reason for the refusal.
    const std::string sOlder = MakePackage("older.zip", 3000);
    const auto downgrade = Client().BS2_PerformDFU(
        k_station.sAddress, basestations::GetStationNonce(k_station), sOlder, true);
    // Unlike a lost link, this refusal has an outcome of its own, and nDetail names the
    // bootloader's reason.
    EXPECT_EQ(downgrade.eError, BaseStationWireless_DFUError_VersionRejected);
    EXPECT_EQ(downgrade.nDetail, DezeDozuError_DFUError_FWVersionFailure);
    EXPECT_NE(m_listener.Text().find("HANDLE:0012 60040B05"), std::string::npos);
    EXPECT_NE(m_listener.Text().find("Failed.\n"), std::string::npos);
    EXPECT_NE(m_listener.Text().find("Failed in state: 21"), std::string::npos);
    // The refused package left the old firmware version in place.
    EXPECT_EQ(JsonGetUint32(m_simulator->GetStation(k_station.sName), "firmware_version"), 3001u);

    // One byte of the second object is received damaged: its checksum differs, so the object
    // goes once more and the image that boots is whole.
    m_listener.Clear();
    Json::Value faults;
    // 5000 lies in the second object, which covers bytes 4096 to 8191, at 904 bytes from its
    // start.
    faults["dfu_corrupt_at"] = 5000;
    m_simulator->SetFaults(faults);
    const std::string sNewer = MakePackage("newer.zip", 3005);
    // The refused downgrade left the station in its bootloader, so this run starts there and needs
    // no nonce.
    const auto repaired = Client().BS2_PerformDFU(k_pchBootloaderAddress, -1, sNewer, false);
    EXPECT_EQ(repaired.nDetail, DezeDozuError_Success) << m_listener.Text();
    size_t unSecondObjectCreates = 0;
    // This line is logged each time the second object is begun. The update is over, so each copy
    // of the log is the same and a position found in one holds in the next.
    for (size_t unAt = m_listener.Text().find("Progress: 30% (4096/13288)");
         unAt != std::string::npos;
         unAt = m_listener.Text().find("Progress: 30% (4096/13288)", unAt + 1))
        ++unSecondObjectCreates;
    // Once for the damaged try and once for the repeat.
    EXPECT_EQ(unSecondObjectCreates, 2u);
    EXPECT_EQ(Flash(), m_image);
}

TEST_F(UpdateOverStations, PairingFailuresComeBackAsTheLinksOwnCodes) {
    const std::string sPackage = MakePackage("update.zip", 3005);
    // Gives a nonce from 1 to 999999 that differs from the right one: 5 becomes 6, and 999999
    // becomes 1.
    const int32_t nWrong = basestations::GetStationNonce(k_station) % 999999 + 1;
    struct Case_t {
        int32_t nNonce;
        int32_t nExpected;
    };
    // Three wrong nonces, then the station locks pairing out, the right nonce too.
    const Case_t cases[] = {
        {nWrong, DezeDozuError_AUTH_SMP_PAIR_AUTH_FAIL},
        {nWrong, DezeDozuError_AUTH_SMP_PAIR_AUTH_FAIL},
        {nWrong, DezeDozuError_AUTH_SMP_PAIR_AUTH_FAIL},
        {basestations::GetStationNonce(k_station), DezeDozuError_AUTH_SMP_REPEATED_ATTEMPT},
    };
    // Each round is a whole update with a connection of its own, so the station must carry the
    // count of wrong nonces from one to the next.
    for (const Case_t& testCase : cases) {
        const auto result =
            Client().BS2_PerformDFU(k_station.sAddress, testCase.nNonce, sPackage, true);
        EXPECT_EQ(result.eError, BaseStationWireless_Error);
        EXPECT_EQ(result.nDetail, testCase.nExpected);
    }
    // Without pairing, the request to enter the bootloader has no effect.
    EXPECT_FALSE(JsonGetBool(m_simulator->GetStation(k_station.sName), "update_mode"));
}

TEST_F(UpdateOverStations, ArgumentsAndABootloaderWithoutRoomFailWithoutHanging) {
    const std::string sPackage = MakePackage("update.zip", 3005);
    struct Case_t {
        const char* pchAddress;
        int32_t nNonce;
        int32_t nExpected;
    };
    // 0 and 1000000 lie just outside the nonces allowed, 1 to 999999. The two addresses, one in
    // lower case and one a digit short, come with a valid nonce, so only the address can be at
    // fault.
    const Case_t cases[] = {
        {"A1B2C3D4E5FF", 0, DezeDozuError_InvalidArgument},
        {"A1B2C3D4E5FF", 1000000, DezeDozuError_InvalidArgument},
        {"a1b2c3d4e5ff", 1, DezeDozuError_InvalidAddress},
        {"A1B2C3D4E5F", 1, DezeDozuError_InvalidAddress},
    };
    for (const Case_t& testCase : cases) {
        // Commands reads the whole log, so each case must start with an empty one.
        m_listener.Clear();
        EXPECT_EQ(
            Client().BS2_PerformDFU(testCase.pchAddress, testCase.nNonce, sPackage, true).nDetail,
            testCase.nExpected)
            << testCase.pchAddress << " " << testCase.nNonce;
        EXPECT_TRUE(Commands().empty()) << "nothing goes on the air";
    }

    // A bootloader that offers objects of no bytes could never be given the image.
    Json::Value faults;
    // With objects of 0 bytes, the 13288 bytes would take endlessly many, so the client has to
    // give up and not keep trying.
    faults["dfu_max_object_size"] = 0;
    m_simulator->SetFaults(faults);
    m_listener.Clear();
    const auto result = Client().BS2_PerformDFU(
        k_station.sAddress, basestations::GetStationNonce(k_station), sPackage, true);
    EXPECT_EQ(result.nDetail, DezeDozuError_InternalError) << m_listener.Text();
    EXPECT_NE(m_listener.Text().find("Failed in state: 21"), std::string::npos);
}

TEST_F(UpdateOverStations, CancelEndsTheUpdateThatWaitsOnTheLink) {
    const std::string sPackage = MakePackage("update.zip", 3005);
    Json::Value faults;
    faults["hang"] = true;
    // Set before the update starts, so that its first connection gets no reply.
    m_simulator->SetFaults(faults);
    // The only value that both threads use while the update runs. The result is a plain variable,
    // read only after the join.
    std::atomic<bool> bDone = false;
    BaseStationWirelessResult_t result{};
    std::thread update([&] {
        result = Client().BS2_PerformDFU(k_station.sAddress,
                                         basestations::GetStationNonce(k_station), sPackage, true);
        // Set last, so that a true value means the update has returned.
        bDone = true;
    });
    // The connection's reply would be waited for 21 s.
    EXPECT_TRUE(support::WaitFor([&] { return Commands().size() == 1; }));
    Client().Cancel();
    // 2 s is far below the 21 s of the wait, so an update that is done by then was ended by
    // Cancel.
    EXPECT_TRUE(support::WaitFor([&] { return bDone.load(); }, std::chrono::seconds(2)));
    // Joining makes the result written by the other thread visible here.
    update.join();
    EXPECT_EQ(result.nDetail, DezeDozuError_Error);
    // The blank after the 2 keeps state 21 from matching.
    EXPECT_NE(m_listener.Text().find("Failed in state: 2 "), std::string::npos);
}

/// The package reader on its own, over archives that the generator makes.
class PackageReader : public UpdateOverStations {
protected:
    // Clears the log first, so that a search finds only the messages of this package.
    bool Load(const std::string& sPackage) {
        m_listener.Clear();
        return m_dfu.LoadPackage(sPackage);
    }
    // One reader serves all the loads of a test, so each load has to replace what the one before
    // it left. It is made before SetUp runs, when the client has no link yet.
    CNordicDfu m_dfu{Client()};
};

TEST_F(PackageReader, NamesTheInitPacketAndTheImageThatTheManifestNames) {
    // The generator's extra arguments for one archive, and what loading it must return and log.
    struct Case_t {
        const char* pchName;
        support::Arguments arguments;
        bool bLoads;
        /// The log line, with "%s" for the package's path.
        std::string sLogged;
    };
    // With both sections present the application's files are used; x.dat and x.bin are only named
    // in the manifest.
    const std::string sBoth = R"({"manifest": {"application": {"dat_file": "basestation2.dat",
        "bin_file": "basestation2.bin"}, "bootloader": {"dat_file": "x.dat", "bin_file": "x.bin"}}})";
    // Three archives load: an application, a bootloader alone, and both. The others each break one
    // thing: the manifest is absent, lacks bin_file or is not JSON, the entry's name differs in
    // upper and lower case, or the declared size is 2147483647 for an image of 13288 bytes.
    const Case_t cases[] = {
        {"plain.zip", {}, true, "Found: basestation2.bin, size: 13288\n"},
        {"bootloader.zip", {"--section", "bootloader"}, true, ""},
        {"both.zip", {"--manifest", sBoth}, true, ""},
        {"nomanifest.zip",
         {"--no-manifest"},
         false,
         "Missing manifest file manifest.json from %s\n"},
        {"nobin.zip",
         {"--manifest", R"({"manifest": {"application": {"dat_file": "basestation2.dat"}}})"},
         false,
         "Missing bin_file from manifest.json\n"},
        {"casename.zip",
         {"--bin-name", "Firmware/BaseStation2.BIN", "--manifest",
          R"({"manifest": {"application": {"dat_file": "basestation2.dat",
             "bin_file": "firmware/basestation2.bin"}}})"},
         false,
         "Missing firmware/basestation2.bin from %s\n"},
        {"notjson.zip",
         {"--manifest", "{ not json"},
         false,
         "manifest file manifest.json parse error from %s\n"},
        // An archive may declare any size; no buffer is made larger than it can hold.
        {"forged.zip",
         {"--declare-size", "basestation2.bin=0x7FFFFFFF"},
         false,
         "Missing basestation2.bin from %s\n"},
    };
    for (const Case_t& testCase : cases) {
        const std::string sPackage = MakePackage(testCase.pchName, 3005, testCase.arguments);
        EXPECT_EQ(Load(sPackage), testCase.bLoads) << testCase.pchName << "\n" << m_listener.Text();
        std::string sLogged = testCase.sLogged;
        // The path is known only once the package is made, so it is put in here. Texts without
        // "%s" stay as they are.
        if (const size_t unAt = sLogged.find("%s"); unAt != std::string::npos)
            sLogged.replace(unAt, 2, sPackage);
        EXPECT_NE(m_listener.Text().find(sLogged), std::string::npos) << testCase.pchName << "\n"
                                                                      << m_listener.Text();
        // A package that was refused has no entries to look up.
        if (!testCase.bLoads)
            continue;
        // A span does not own its bytes, so it is used up before the next package is loaded.
        std::span<const uint8_t> image;
        std::string sImageName;
        // Looks up by the manifest's key, not by file name, and gives back the name that the
        // manifest has for it.
        ASSERT_TRUE(m_dfu.FindEntry("bin_file", &sImageName, &image)) << testCase.pchName;
        EXPECT_EQ(sImageName, "basestation2.bin");
        // With both ends given, a difference in length fails as well as a difference in a byte.
        EXPECT_TRUE(std::equal(image.begin(), image.end(), m_image.begin(), m_image.end()));
        // Both outputs may be null when only the presence of the entry matters.
        EXPECT_TRUE(m_dfu.FindEntry("dat_file", nullptr, nullptr));
    }
    // A file that does not exist is reported with its path and fails like a broken archive.
    EXPECT_FALSE(Load(TempPath("absent.zip")));
    EXPECT_NE(m_listener.Text().find("Failed to open DFU zip file '" + TempPath("absent.zip")),
              std::string::npos);
}

} // namespace
