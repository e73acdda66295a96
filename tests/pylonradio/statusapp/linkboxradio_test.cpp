// The status app's base-station worker over a link box: it loads the radio library from beside
// itself, which finds the link program (its stand-in) in the tools folder above. Each test runs
// from a folder of its own, since the link program and the library write their files there.

#include "statuspanel/basestations/basestationcontrollerworker.h"
#include "statuspanel/basestations/basestationtypes.h"

#include "support/basestations/stationsimulator.h"
#include "support/owntools.h"
#include "support/privatefolders.h"
#include "support/waitfor.h"

#include "os/process.h"
#include "vrcore/json.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

/// Whether this test's own link program runs; another test's may.
bool OwnLinkProgramRuns() {
    // The first parent_path drops the program's own name and the other two climb two folders, to
    // where the tools folder lies.
    const std::string sOwn =
        std::filesystem::path(os::GetExecutablePath()).parent_path().parent_path().parent_path() /
        "tools/farspire/bin/linux64/dezedozu";
    // The name alone would also find a link program started from another folder, so the full
    // executable path decides.
    for (const uint32_t unProcess : os::FindProcessesByName("dezedozu"))
        if (os::GetProcessExecutablePath(unProcess) == sOwn)
            return true;
    return false;
}

TEST(LinkBoxRadio, TheWorkerRunsAndStopsTheLinkThroughTheRadioLibrary) {
    support::CPrivateFolders folders;
    if (!support::RunBesideOwnTools(folders, {"pylonradio.so"}))
        return;
    CQBaseStationControllerWorker worker(RadioFeature_LinkBox, false);
    worker.OnWorker_BluetoothInit();
    // A fatal check, because without a loaded library the checks below would say nothing about the
    // link.
    ASSERT_NE(worker.GetRadio(), nullptr);
    EXPECT_EQ(worker.GetRadioStatus(), LinkStatus_Running);
    EXPECT_TRUE(OwnLinkProgramRuns());
    worker.OnWorker_BluetoothShutdown();
    EXPECT_EQ(worker.GetRadioStatus(), 0);
    // The process may take a moment to leave the process list, so its end is awaited rather than
    // checked once.
    EXPECT_TRUE(support::WaitFor([] { return !OwnLinkProgramRuns(); }));
}

TEST(LinkBoxRadio, TheWorkerFindsAndCommandsStationsOfBothGenerations) {
    support::CPrivateFolders folders;
    if (!support::RunBesideOwnTools(folders, {"pylonradio.so"}))
        return;
    // This station is configured as FSX-AB5C1234 but is heard as FS1-BS 5C1234, the form with the
    // last six characters. The scan below expects the heard name, the identify call uses the
    // configured one.
    const basestations::StationConfiguration_t firstGeneration{
        .sName = "FSX-AB5C1234", .sAddress = "00A0C9D2AB5C", .nGeneration = 1, .nRssi = -75};
    support::CStationSimulator simulator({support::k_farStation, firstGeneration},
                                         folders.ConfigPath("stations"),
                                         folders.TempPath("stations"));
    CQBaseStationControllerWorker worker(RadioFeature_LinkBox, false);
    worker.OnWorker_BluetoothInit();
    ASSERT_EQ(worker.GetRadioStatus(), LinkStatus_Running);

    QVector<BaseStationScan_t> scanned;
    // Connected without a context object, the lambda is called directly by Qt in the emitting
    // thread. That is why the results can be read right after the call, with no event loop
    // running.
    QObject::connect(&worker, &CQBaseStationControllerWorker::SIG_BaseStationScanDone,
                     [&](uintptr_t, bool bSuccess, QVector<BaseStationScan_t> results) {
                         EXPECT_TRUE(bSuccess);
                         scanned = results;
                     });
    worker.OnWorker_BaseStationScan(0, "F", {}, 2);
    // Fatal, since the elements are indexed next.
    ASSERT_EQ(scanned.size(), 2);
    EXPECT_EQ(scanned[0].strName, "FS1-BS 5C1234") << "strongest first";
    EXPECT_EQ(scanned[0].nKind, 1);
    EXPECT_EQ(scanned[1].strAddress, support::k_farStation.sAddress);
    EXPECT_EQ(scanned[1].nHits, 3);

    std::vector<std::pair<QString, bool>> identified;
    QObject::connect(&worker, &CQBaseStationControllerWorker::SIG_BaseStationIdentifyDone,
                     [&](uintptr_t, QString strName, bool bSuccess) {
                         identified.emplace_back(strName, bSuccess);
                     });
    // The first-generation station is known by a name that ends as its advertised one.
    worker.OnWorker_BaseStationIdentify(0, "FSX-AB5C1234");
    worker.OnWorker_BaseStationIdentify(0, QString::fromStdString(support::k_farStation.sName));
    EXPECT_EQ(identified, (std::vector<std::pair<QString, bool>>{
                              {"FSX-AB5C1234", true},
                              {QString::fromStdString(support::k_farStation.sName), true}}));
    bool bChannelSet = false;
    QObject::connect(&worker, &CQBaseStationControllerWorker::SIG_BS2_SetSyncOnBeamChannelDone,
                     [&](uintptr_t, QString, int, bool bSuccess) { bChannelSet = bSuccess; });
    // The channel set here is read back from the simulator at the end, so the success flag alone
    // does not pass the test.
    worker.OnWorker_BS2_SetSyncOnBeamChannel(0, QString::fromStdString(support::k_farStation.sName),
                                             9);
    EXPECT_TRUE(bChannelSet);
    worker.OnWorker_BluetoothShutdown();

    // The counts come from the simulated stations and not from the worker. A value of exactly 1
    // also shows that no identify command was repeated or reached the other station.
    EXPECT_EQ(JsonGetInt32(simulator.GetStation(firstGeneration.sName), "identify_count"), 1);
    const Json::Value far = simulator.GetStation(support::k_farStation.sName);
    EXPECT_EQ(JsonGetInt32(far, "identify_count"), 1);
    EXPECT_EQ(JsonGetInt32(far, "channel"), 9);
}

} // namespace
