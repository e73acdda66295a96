// The status app's base-station worker updates a second-generation station through the link
// box's radio library, the link program's stand-in and the station simulator's bootloader.

#include "statuspanel/basestations/basestationcontrollerworker.h"
#include "statuspanel/basestations/basestationtypes.h"

#include "basestations/stationconfiguration.h"
#include "support/basestations/stationsimulator.h"
#include "support/owntools.h"
#include "support/privatefolders.h"

#include "vrcore/json.h"

#include <gtest/gtest.h>

namespace {

TEST(LinkBoxRadio, TheWorkerUpdatesASecondGenerationStationOverTheAir) {
    support::CPrivateFolders folders;
    if (!support::RunBesideOwnTools(folders, {"pylonradio.so"}))
        return;
    // The station starts at version 3001 and the image below carries 3005, so the version read at
    // the end can only match if the update took effect.
    const basestations::StationConfiguration_t station{.sName = "FSX-D4E5FF03",
                                                       .sAddress = "A1B2C3D4E5FF",
                                                       .nGeneration = 2,
                                                       .ulHardwareId = 0x900000F,
                                                       .nRssi = -50,
                                                       .ulFirmwareVersion = 3001};
    support::CStationSimulator simulator({station}, folders.ConfigPath("stations"),
                                         folders.TempPath("stations"));
    CQBaseStationControllerWorker worker(RadioFeature_LinkBox, false);
    worker.OnWorker_BluetoothInit();
    ASSERT_EQ(worker.GetRadioStatus(), LinkStatus_Running);

    std::vector<EDFUProgress_t> stages;
    QObject::connect(&worker, &CQBaseStationControllerWorker::SIG_BaseStationFirmwareUpdateProgress,
                     [&](EDFUProgress_t eProgress, int) {
                         // A stage may be reported many times as it advances. Only changes are
                         // kept, which makes the list independent of how many reports each stage
                         // sends, while a return to an earlier stage would still show.
                         if (stages.empty() || stages.back() != eProgress)
                             stages.push_back(eProgress);
                     });
    // Empty until the done signal arrives, so a missing signal is told apart from an update that
    // ended in an error.
    std::optional<EBaseStationWirelessError_t> result;
    QObject::connect(&worker, &CQBaseStationControllerWorker::SIG_BaseStationFirmwareUpdateDone,
                     [&](QString, EBaseStationComponent_t, EBaseStationWirelessError_t eError) {
                         result = eError;
                     });
    // The nonce is computed from the same configuration that the simulator was given, so both
    // sides hold the same number.
    worker.OnWorker_BaseStationFirmwareUpdate(
        station.ulHardwareId, QString::fromStdString(station.sName),
        static_cast<uint32_t>(basestations::GetStationNonce(station)), BaseStationComponent_MCU,
        QString::fromStdString(support::BuildPath(
            "runtime/drivers/null/resources/firmware/basestation2_firmware_3005.zip")));
    worker.OnWorker_BluetoothShutdown();

    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, BaseStationWireless_Success);
    // The search stages follow the image: after the transfer the station has to be found again
    // before the update counts as done.
    EXPECT_EQ(stages,
              (std::vector<EDFUProgress_t>{DFUProgress_UpdateStarted, DFUProgress_InitPacket,
                                           DFUProgress_FirmwareImage, DFUProgress_SearchStarted,
                                           DFUProgress_SearchEnded}));
    // The simulator's own record is the proof here, beyond what the worker reported.
    const Json::Value updated = simulator.GetStation(station.sName);
    EXPECT_EQ(JsonGetUint32(updated, "firmware_version"), 3005u);
    EXPECT_FALSE(JsonGetBool(updated, "update_mode")) << "back under its own address";
}

} // namespace
