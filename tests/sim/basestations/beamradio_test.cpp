// The headset radio's library against the station simulator: what a radio says is what the
// stations keep, and each fault of the stations fails the call it should.

#include "basestations/protocol/stationprotocol.h"
#include "os/library.h"
#include "outside/beamradio.h"
#include "support/basestations/stationsimulator.h"
#include "support/childprocess.h"
#include "support/privatefolders.h"
#include "vrcore/files.h"

#include <json/value.h>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace {

using namespace support;
using basestations::StationConfiguration_t;

// The texts below name the stations by their values: the near one is FSX-1A2B3C4D at C0FFEE000012,
// the far one FSX-00C0FFEE at C0FFEE0000FF.
const StationConfiguration_t& k_near = k_nearStation;
const StationConfiguration_t& k_far = k_farStation;

/// Hears what the library tells its host, from whichever thread.
class CRecordingListener : public IBaseStationWirelessListener {
public:
    void Log(int, const char*) override {}
    void OnFirmwareUpdateProgress(EDFUProgress_t eProgress, int nValue, int) override {
        std::lock_guard lock(m_mutex);
        progress.push_back({eProgress, nValue});
    }
    bool EnableBLERadioMode(const char*) override {
        // Counted even when the answer is no, so requests and releases can differ.
        ++nModeRequests;
        return bGrantRadio;
    }
    void DisableBLERadioMode(const char*) override { ++nModeReleases; }
    std::string GetLogFolder() override { return {}; }

    // Guards the progress list, which the tests read while the library may still write to it. The
    // flag and the counters are atomic and need no lock.
    std::mutex m_mutex;
    std::vector<std::pair<EDFUProgress_t, int>> progress;
    std::atomic<bool> bGrantRadio = true;
    std::atomic<int> nModeRequests = 0;
    std::atomic<int> nModeReleases = 0;
};

class BeamRadio : public testing::Test {
protected:
    void SetUp() override {
        m_library = os::CLibrary::Load(BuildPath("testbin/beamradio.so"));
        ASSERT_TRUE(m_library);
        beamradio::GetBaseStationWirelessInterface_t pfnGet = nullptr;
        // A failed assertion here skips the test body but not TearDown, which is why that checks
        // the radio pointer for null.
        ASSERT_TRUE(m_library->Bind(beamradio::k_pchExportName, pfnGet));
        m_pRadio = pfnGet();
        // The radio gets a plain pointer to the fixture's listener. TearDown shuts the radio down
        // before the listener is destroyed.
        m_pRadio->SetListener(&m_listener);
    }
    void TearDown() override {
        if (m_pRadio)
            m_pRadio->Shutdown();
    }

    // Not part of SetUp, because Init must also be tried with no stations running.
    void StartRoom(std::vector<StationConfiguration_t> stations = {k_near, k_far}) {
        m_simulator.emplace(stations, m_folders.ConfigPath(), m_folders.TempPath("stations"));
    }

    std::string WritePackage(uint32_t unVersion, size_t unImageBytes) {
        std::vector<uint8_t> image(unImageBytes);
        // A fixed pattern, 3, 10, 17 and so on, cut to a byte, so the same size gives the same
        // image each time.
        for (size_t i = 0; i < image.size(); ++i)
            image[i] = static_cast<uint8_t>(i * 7 + 3);
        const auto package = basestations::MakeFirmwarePackage(unVersion, image);
        // The file name is fixed, so a second package replaces the first one of the test.
        const std::string sPath = m_folders.TempPath("firmware.bin");
        EXPECT_TRUE(WriteStringToFileAtomic(sPath, std::string(package.begin(), package.end())));
        return sPath;
    }

    // Members are destroyed from the bottom up, so the simulator goes before the folders whose
    // paths it was given.
    CPrivateFolders m_folders;
    std::optional<os::CLibrary> m_library;
    IBaseStationWireless* m_pRadio = nullptr;
    CRecordingListener m_listener;
    std::optional<CStationSimulator> m_simulator;
};

TEST_F(BeamRadio, InitTellsWhetherTheRadioCanBeUsed) {
    // No simulator runs yet, so neither radio is found, and the status tells which kind was asked
    // for.
    EXPECT_EQ(m_pRadio->Init("-internal"), beamradio::k_nStatusNoRadioDevice);
    EXPECT_EQ(m_pRadio->Init("-external"), beamradio::k_nStatusNoRadioAdapter);
    StartRoom();
    EXPECT_EQ(m_pRadio->Init("-internal"), beamradio::k_nStatusReady);
    Json::Value faults;
    // The fault takes away the external radio alone. Init may be called again with another choice
    // and answers for that one.
    faults["missing_radios"].append("external");
    m_simulator->SetFaults(faults);
    EXPECT_EQ(m_pRadio->Init("-external"), beamradio::k_nStatusNoRadioAdapter);
    EXPECT_EQ(m_pRadio->Init("-internal"), beamradio::k_nStatusReady);
}

TEST_F(BeamRadio, ScanHearsTheStationsStrongestFirstAndStopsAtTheCandidates) {
    StartRoom();
    ASSERT_EQ(m_pRadio->Init("-external"), beamradio::k_nStatusReady);
    std::vector<BaseStationScanRecord> results;
    // A stop rule that is met ends the scan long before its 60 seconds.
    ASSERT_EQ(m_pRadio->BS_Scan("FSX-", {"FSX-1A2B3C4D", "C0FFEE0000FF"}, 0, 60, &results).eError,
              BaseStationWireless_Success);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].sName, "FSX-1A2B3C4D");
    EXPECT_EQ(results[0].sAddress, "C0FFEE000012");
    EXPECT_EQ(results[0].nRssi, -60);
    EXPECT_EQ(results[0].sMatchedCandidate, "FSX-1A2B3C4D");
    EXPECT_EQ(results[1].sMatchedCandidate, "C0FFEE0000FF");
    EXPECT_EQ(results[1].nKind, 2);
    EXPECT_GE(results[1].nSightings, 1);
    // The list still holds the two records of the first scan. That it comes back empty shows that
    // a scan replaces the old results even when it hears nothing.
    EXPECT_EQ(m_pRadio->BS_Scan("FS1-", {}, 0, 0, &results).eError, BaseStationWireless_Success);
    EXPECT_TRUE(results.empty());
}

TEST_F(BeamRadio, WhatTheRadioSetsTheStationsKeepAcrossARestart) {
    StartRoom();
    ASSERT_EQ(m_pRadio->Init("-external"), beamradio::k_nStatusReady);
    EXPECT_EQ(m_pRadio->BS2_SetSyncOnBeamChannel("C0FFEE000012", 9).eError,
              BaseStationWireless_Success);
    EXPECT_EQ(m_pRadio->BS2_SetPowerState("C0FFEE000012", PowerState_Standby).eError,
              BaseStationWireless_Success);
    EXPECT_EQ(m_pRadio->BS2_Identify("C0FFEE0000FF").eError, BaseStationWireless_Success);
    // Channel 17 is refused and must leave the 9 from above in place, which the reading after the
    // restart confirms.
    EXPECT_EQ(m_pRadio->BS2_SetSyncOnBeamChannel("C0FFEE000012", 17).eError,
              BaseStationWireless_InvalidArgument);
    // An address of the right form that belongs to no station.
    EXPECT_EQ(m_pRadio->BS2_Identify("0123456789AB").eError,
              BaseStationWireless_InvalidTargetAddress);
    // What is read from here on must have outlived the simulator's restart and cannot come from
    // its memory.
    m_simulator->Restart();
    Json::Value properties;
    // Each property is one bit of the mask and comes back under that bit's value written in
    // decimal: 0x4000 gives the channel as "16384", 0x2000 the power state as "8192".
    ASSERT_EQ(m_pRadio->BS_ReadProperties(2, "C0FFEE000012", 0, 0x1FF0 | 0x6000, false, &properties)
                  .eError,
              BaseStationWireless_Success);
    EXPECT_EQ(properties["16384"].asInt(), 9);
    EXPECT_EQ(properties["8192"].asInt(), PowerState_Standby);
    EXPECT_EQ(properties["16"].asString(), "C0FFEE000012");
    EXPECT_EQ(properties["4096"].asString(), "FSX-1A2B3C4D");
    EXPECT_EQ(properties["256"].asUInt64(), 600u);
    EXPECT_EQ(m_simulator->GetStation("FSX-00C0FFEE")["identify_count"].asInt(), 1);
    // Bit 0x1 lies outside the mask used above and fails the query instead of being ignored.
    EXPECT_EQ(m_pRadio->BS_ReadProperties(2, "C0FFEE000012", 0, 0x1, false, &properties).eError,
              BaseStationWireless_InvalidPropertyQuery);
}

TEST_F(BeamRadio, TheHeadsetsRadioIsAskedForAroundEachOperation) {
    StartRoom();
    ASSERT_EQ(m_pRadio->Init("-internal"), beamradio::k_nStatusReady);
    EXPECT_EQ(m_pRadio->BS2_Identify("C0FFEE000012").eError, BaseStationWireless_Success);
    // One request for one operation: Init before it asked for nothing.
    EXPECT_EQ(m_listener.nModeRequests, 1);
    EXPECT_EQ(m_listener.nModeReleases, 1);
    m_listener.bGrantRadio = false;
    EXPECT_EQ(m_pRadio->BS2_Identify("C0FFEE000012").eError,
              BaseStationWireless_FailedToAcquireRadio);
    // A request that was turned down is not followed by a release, so the count stays at 1.
    EXPECT_EQ(m_listener.nModeReleases, 1);
    // Still 1 from the first call, so without the radio the second one did not reach the station.
    EXPECT_EQ(m_simulator->GetStation("FSX-1A2B3C4D")["identify_count"].asInt(), 1);
}

TEST_F(BeamRadio, CancelEndsAHungCallAndEveryLaterOneUntilInit) {
    StartRoom();
    ASSERT_EQ(m_pRadio->Init("-external"), beamradio::k_nStatusReady);
    Json::Value hang;
    hang["hang"] = true;
    m_simulator->SetFaults(hang);
    // Atomic because two threads use it. The plain result beside it is read after the join, when
    // the other thread has finished writing.
    std::atomic<bool> bReturned = false;
    BaseStationWirelessResult_t result{};
    std::thread caller([&] {
        result = m_pRadio->BS2_SetPowerState("C0FFEE000012", PowerState_On);
        bReturned = true;
    });
    // The call waits for a station that does not answer, until it is cancelled.
    EXPECT_FALSE(WaitFor([&] { return bReturned.load(); }, 300ms));
    // Comes from a second thread while the call is still blocked inside the library.
    m_pRadio->Cancel();
    EXPECT_TRUE(WaitFor([&] { return bReturned.load(); }));
    caller.join();
    EXPECT_EQ(result.eError, BaseStationWireless_Error);
    hang["hang"] = false;
    m_simulator->SetFaults(hang);
    // The station answers again by now, so this failure comes from the cancel, which stays in
    // force until the next Init.
    EXPECT_EQ(m_pRadio->BS2_Identify("C0FFEE000012").eError, BaseStationWireless_Error);
    ASSERT_EQ(m_pRadio->Init("-external"), beamradio::k_nStatusReady);
    EXPECT_EQ(m_pRadio->BS2_Identify("C0FFEE000012").eError, BaseStationWireless_Success);
}

TEST_F(BeamRadio, RefusedConnectionsFailEveryStationCall) {
    StartRoom();
    ASSERT_EQ(m_pRadio->Init("-external"), beamradio::k_nStatusReady);
    Json::Value refuse;
    refuse["refuse"] = true;
    m_simulator->SetFaults(refuse);
    EXPECT_EQ(m_pRadio->BS2_SetSyncOnBeamChannel("C0FFEE000012", 3).eError,
              BaseStationWireless_Error);
    // The channel still has its old value, so the refused call changed nothing.
    EXPECT_EQ(m_simulator->GetStation("FSX-1A2B3C4D")["channel"].asInt(), 5);
}

TEST_F(BeamRadio, AnUpdateDroppedMidwayContinuesInUpdateModeWithoutNonce) {
    StartRoom();
    ASSERT_EQ(m_pRadio->Init("-external"), beamradio::k_nStatusReady);
    // At 10000 bytes the image is longer than the 4096 after which the transfer breaks, so the
    // break falls in its middle.
    const std::string sPackage = WritePackage(3005, 10000);
    const int32_t nNonce = basestations::GetStationNonce(k_near);
    Json::Value drop;
    drop["drop_transfer_after"] = 4096;
    m_simulator->SetFaults(drop);
    // Flipping the lowest bit gives a wrong nonce whatever the right one is. It is refused on its
    // own account, before the fault can play a part.
    EXPECT_EQ(m_pRadio->BS2_PerformDFU("C0FFEE000012", nNonce ^ 1, sPackage, true).eError,
              BaseStationWireless_DFUError_NonceRejected);
    EXPECT_EQ(m_pRadio->BS2_PerformDFU("C0FFEE000012", nNonce, sPackage, true).eError,
              BaseStationWireless_NRF_RPC_Error);
    Json::Value station = m_simulator->GetStation("FSX-1A2B3C4D");
    EXPECT_TRUE(station["update_mode"].asBool());
    EXPECT_EQ(station["received_bytes"].asUInt(), 4096u);
    {
        // The block ends the lock before the next update starts. Held any longer, it would block
        // the listener when the library reports progress.
        std::lock_guard lock(m_listener.m_mutex);
        ASSERT_FALSE(m_listener.progress.empty());
        // The station holds 4096 bytes, but the last step heard is 2048: the chunk that reached
        // the break was not reported.
        EXPECT_EQ(m_listener.progress.back(), std::make_pair(DFUProgress_FirmwareImage, 2048));
        // Leaves just the steps of the continued transfer for the checks at the end.
        m_listener.progress.clear();
    }
    // In its update mode the station answers one address higher, and only without a nonce.
    EXPECT_EQ(m_pRadio->BS2_PerformDFU("C0FFEE000012", nNonce, sPackage, false).eError,
              BaseStationWireless_InvalidTargetAddress);
    // The address is right this time, so the refusal is due to the nonce that was valid before the
    // station changed its mode.
    EXPECT_EQ(m_pRadio->BS2_PerformDFU("C0FFEE000013", nNonce, sPackage, false).eError,
              BaseStationWireless_DFUError_NonceRejected);
    ASSERT_EQ(
        m_pRadio
            ->BS2_PerformDFU("C0FFEE000013", int32_t(basestations::k_unNoNonce), sPackage, false)
            .eError,
        BaseStationWireless_Success);
    station = m_simulator->GetStation("FSX-1A2B3C4D");
    EXPECT_FALSE(station["update_mode"].asBool());
    EXPECT_EQ(station["firmware_version"].asUInt64(), 3005u);
    std::lock_guard lock(m_listener.m_mutex);
    const auto firstChunk =
        std::find_if(m_listener.progress.begin(), m_listener.progress.end(),
                     [](const auto& step) { return step.first == DFUProgress_FirmwareImage; });
    // Has to stop the test here, as the next line reads through the iterator.
    ASSERT_NE(firstChunk, m_listener.progress.end());
    // The step counts from the start of the image: 4096 bytes kept plus a first chunk of 2048 make
    // 6144. A transfer from the beginning would report 2048.
    EXPECT_EQ(firstChunk->second, 4096 + 2048) << "the transfer went on where it broke";
    EXPECT_EQ(m_listener.progress.back().first, DFUProgress_SearchEnded);
}

TEST_F(BeamRadio, PairingLockoutAndOlderFirmwareAreRefused) {
    StartRoom();
    ASSERT_EQ(m_pRadio->Init("-external"), beamradio::k_nStatusReady);
    const int32_t nNonce = basestations::GetStationNonce(k_near);
    // The nonce is the right one, so the version alone is the reason for the refusal.
    EXPECT_EQ(
        m_pRadio->BS2_PerformDFU("C0FFEE000012", nNonce, WritePackage(3000, 100), true).eError,
        BaseStationWireless_DFUError_VersionRejected);
    Json::Value lockout;
    lockout["pairing_lockout"] = true;
    m_simulator->SetFaults(lockout);
    // Version 3005 is one the station accepts in the other tests, which leaves the lockout as the
    // reason.
    EXPECT_EQ(
        m_pRadio->BS2_PerformDFU("C0FFEE000012", nNonce, WritePackage(3005, 100), true).eError,
        BaseStationWireless_DFUError_PairingLockout);
    // Neither refusal moved the station into its update mode.
    EXPECT_FALSE(m_simulator->GetStation("FSX-1A2B3C4D")["update_mode"].asBool());
}

/// The Secure DFU zip names the hardware in its init packet, which the station checks before it
/// takes any of the image, as its bootloader does.
TEST_F(BeamRadio, AZipPackageForOtherHardwareIsRefusedBeforeTheStationTakesAnyOfIt) {
    StartRoom();
    ASSERT_EQ(m_pRadio->Init("-external"), beamradio::k_nStatusReady);
    const std::string sImage = m_folders.TempPath("image.bin");
    ASSERT_TRUE(WriteStringToFileAtomic(sImage, std::string(4096, 'x')));
    // Both packages share the image and the version and differ just in hardware id and file name.
    const auto makePackage = [&](const char* pchName, uint64_t ulHardwareId) {
        const std::string sPath = m_folders.TempPath(pchName);
        // Checked with EXPECT because an ASSERT returns without a value, which a lambda that
        // returns the path does not allow.
        EXPECT_EQ(support::StartProgram({support::BuildPath("testbin/dfutool"), sPath, "--version",
                                         "3005", "--image", sImage, "--hardware-id",
                                         std::to_string(ulHardwareId)})
                      .Wait(),
                  0);
        return sPath;
    };
    const int32_t nNonce = basestations::GetStationNonce(k_near);
    EXPECT_EQ(
        m_pRadio->BS2_PerformDFU("C0FFEE000012", nNonce, makePackage("other.zip", 0x9000004), true)
            .eError,
        BaseStationWireless_DFUError_VersionRejected);
    Json::Value station = m_simulator->GetStation("FSX-1A2B3C4D");
    // Still in its normal mode and at its old version: the refusal came before the switch to
    // update mode.
    EXPECT_FALSE(station["update_mode"].asBool());
    EXPECT_EQ(station["firmware_version"].asUInt64(), k_near.ulFirmwareVersion);
    // The counterpart: the same image and version with the station's own hardware id go through,
    // so the id was what failed the first package.
    EXPECT_EQ(m_pRadio
                  ->BS2_PerformDFU("C0FFEE000012", nNonce,
                                   makePackage("own.zip", k_near.ulHardwareId), true)
                  .eError,
              BaseStationWireless_Success);
    station = m_simulator->GetStation("FSX-1A2B3C4D");
    EXPECT_EQ(station["firmware_version"].asUInt64(), 3005u);
}

} // namespace
