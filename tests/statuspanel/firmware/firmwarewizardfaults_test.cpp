// The firmware wizard where its update goes wrong: a file that is not there or holds nothing, a
// station that breaks off its transfer, and update tools that fail or crash. Each fails the step
// with its reason, and Retry runs the update again.

#include "firmwarewizardfixture.h"

namespace {

using namespace firmwarewizardtests;

TEST(FirmwareFiles, AFileIsSentOnlyWhenItIsThereAndHoldsSomething) {
    CPrivateFolders folders;
    const std::string sEmpty = folders.TempPath("empty.bin");
    const std::string sFirmware = folders.TempPath("firmware.bin");
    WriteFile(sEmpty, "");
    WriteFile(sFirmware, "\x01");
    struct Case_t {
        std::string sPath;
        EFirmwareFailure eFailure;
    };
    for (const Case_t& test :
         {Case_t{sFirmware, FirmwareWizard_Failure_None},
          Case_t{sEmpty, FirmwareWizard_Failure_BinEmpty},
          Case_t{folders.TempPath("gone.bin"), FirmwareWizard_Failure_BinNotOnDisk},
          Case_t{folders.TempPath(), FirmwareWizard_Failure_BinNotOnDisk},
          Case_t{"", FirmwareWizard_Failure_BinNotOnDisk}}) {
        EXPECT_EQ(CQVRFirmwareWizard::CheckFirmwareFileContents(QString::fromStdString(test.sPath)),
                  test.eFailure)
            << test.sPath;
    }
}

TEST_P(FirmwareWizardOverTheAir, RetryAfterABrokenTransferSendsTheUpdateAgain) {
    if (m_bRanElsewhere)
        return;
    if (std::string_view(GetParam()) != "external")
        GTEST_SKIP() << "the station breaks off only the external radio's transfers";
    const int nStation = StationDeviceIndex();
    ASSERT_GE(nStation, 0);
    ASSERT_TRUE(WaitUntilTheStationIsReachable());
    // The station stops answering once, a part of the way through the image.
    Json::Value faults;
    faults["drop_transfer_after"] = 8192;
    m_simulator->SetFaults(faults);
    Wizard().StartFirmwareUpdate(nStation, FirmwareRecovery_None);
    ASSERT_TRUE(WaitForState(FirmwareWizard_State_ShutdownVRApps));
    m_pWizard->GetCurrentPage()->findChild<QPushButton*>("YesButton")->click();
    ASSERT_TRUE(WaitForTheUpdatesEnd());
    ASSERT_EQ(m_pWizard->GetState(), FirmwareWizard_State_BaseStation_WirelessFail);
    EXPECT_EQ(JsonGetUint32(m_simulator->GetStation(k_station.sName), "firmware_version"), 3001u);
    const size_t unTransfers =
        JsonGetArray(m_simulator->GetStation(k_station.sName), "update_begins").size();

    Button("MessageBox_Retry")->click();
    ASSERT_TRUE(WaitForTheUpdatesEnd());
    EXPECT_EQ(m_pWizard->GetState(), FirmwareWizard_State_BaseStation_WirelessSuccess)
        << "failure " << int(m_pWizard->GetFailure());
    const Json::Value station = m_simulator->GetStation(k_station.sName);
    EXPECT_GT(JsonGetArray(station, "update_begins").size(), unTransfers)
        << "Retry sent nothing to the station";
    EXPECT_EQ(JsonGetUint32(station, "firmware_version"), 3005u);
}

INSTANTIATE_TEST_SUITE_P(Radios, FirmwareWizardOverTheAir,
                         ::testing::Values("external", "linkbox"));

TEST_F(FirmwareWizardWithTools, AControllerStepIsRetriedOnceThenFailsAndRetryRunsItAgain) {
    // The first two runs of the tool end with exit code 1.
    SetVariable("LUMETRA_SENTREL_UPDATE_FAIL", "2");
    const int nController = DeviceIndex(k_pchController);
    ASSERT_GE(nController, 0);
    Wizard().StartFirmwareUpdate(nController, FirmwareRecovery_None);
    ASSERT_TRUE(WaitForState(FirmwareWizard_State_ShutdownVRApps));
    const FirmwareDeviceRecord* pTarget = m_pWizard->GetTarget();
    ASSERT_TRUE(pTarget);
    EXPECT_EQ(pTarget->programmingTarget, k_pchController);
    // Two components, so the manifest's "CanUpdateMultiple" keeps the controller in its
    // bootloader between them, and the plan ends by taking it in and out once more.
    EXPECT_TRUE(pTarget->multiUpdateController);
    m_pWizard->GetCurrentPage()->findChild<QPushButton*>("YesButton")->click();

    ASSERT_TRUE(WaitForStateInFastTime(FirmwareWizard_State_Controller_Fail));
    ExpectPausedForTheUpdate();
    EXPECT_EQ(m_pWizard->GetFailure(), FirmwareWizard_Failure_UpdateStepFailed);
    const std::string sVrc = "-x -s NULL-RIGHT -Mn " + FirmwareFile("controller_vrc_1637.bin");
    EXPECT_EQ(ToolRuns(), (std::vector<std::string>{sVrc, sVrc})) << "one run and one retry";
    const std::string sFirmwareLog = ReadFile(LogPath("firmware_update.txt"));
    EXPECT_NE(sFirmwareLog.find("Failed with exit code: 1. Attempting retry: 1"), std::string::npos)
        << sFirmwareLog;
    EXPECT_NE(sFirmwareLog.find("Delaying for 3000 milliseconds..."), std::string::npos);
    ExpectEveryTextTranslated();
    EXPECT_GT(CountDrawnPixels("firmware_controller_step_failed"), 2000u);

    // Retry runs the failed entry again, and the rest of the plan after it.
    Button("MessageBox_Retry")->click();
    ASSERT_TRUE(WaitForStateInFastTime(FirmwareWizard_State_Controller_Success))
        << "failure " << int(m_pWizard->GetFailure());
    EXPECT_EQ(ToolRuns(), (std::vector<std::string>{sVrc, sVrc, sVrc,
                                                    "-x -s NULL-RIGHT -rn " +
                                                        FirmwareFile("controller_radio_1532.bin"),
                                                    "-s NULL-RIGHT -bn", "-s NULL-RIGHT -Rn"}));
    const std::optional<simdevices::SimDevice_t> device = simdevices::LoadDevice(k_pchController);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->firmware.at("VRC"), FirmwareFile("controller_vrc_1637.bin"));
    EXPECT_EQ(device->firmware.at("Radio"), FirmwareFile("controller_radio_1532.bin"));
    EXPECT_FALSE(device->bInBootloader);
    ExpectEveryTextTranslated();
    EXPECT_GT(CountDrawnPixels("firmware_controller_success"), 2000u);

    // Done closes, and the paused system restarts.
    Button("MessageBox_Done")->click();
    ASSERT_TRUE(WaitUntilClosed());
    EXPECT_EQ(m_host.nRestarts, 1);
    EXPECT_EQ(m_host.nHeadsetReboots, 0);
}

TEST_F(FirmwareWizardWithTools, ACrashingToolFailsTheControllerAtOnce) {
    SetVariable("LUMETRA_SENTREL_UPDATE_CRASH", "1");
    Wizard().StartFirmwareUpdate(DeviceIndex(k_pchController), FirmwareRecovery_None);
    ASSERT_TRUE(WaitForState(FirmwareWizard_State_ShutdownVRApps));
    m_pWizard->GetCurrentPage()->findChild<QPushButton*>("YesButton")->click();
    ASSERT_TRUE(WaitForStateInFastTime(FirmwareWizard_State_Controller_Fail));
    // The crash reports an error and an end: one outcome, and no retry.
    EXPECT_EQ(m_pWizard->GetFailure(), FirmwareWizard_Failure_ProcessError);
    EXPECT_EQ(ToolRuns().size(), 1u);
}

TEST_F(FirmwareWizardWithTools, AHeadsetStepIsRetriedThreeTimesBeforeItFails) {
    const std::string sHeadsetToolLog = TempPath("headsettools.log");
    SetVariable("LUMETRA_HEADSETTOOLS_LOG", sHeadsetToolLog);
    SetVariable("LUMETRA_HEADSETTOOLS_FAIL", "100");
    ASSERT_TRUE(simdevices::SaveDevice({.sSerial = "LHR-HEADSET", .usProductId = 0x2000}));
    // The headset's recovery writes its display's two firmwares with the headset tool.
    Wizard().StartFirmwareUpdate(0, FirmwareRecovery_HMD);
    ASSERT_TRUE(WaitForState(FirmwareWizard_State_ShutdownVRApps));
    m_pWizard->GetCurrentPage()->findChild<QPushButton*>("YesButton")->click();
    ASSERT_TRUE(WaitForStateInFastTime(FirmwareWizard_State_Headset_Fail));
    EXPECT_EQ(m_pWizard->GetFailure(), FirmwareWizard_Failure_UpdateStepFailed);
    EXPECT_EQ(ToolRuns(sHeadsetToolLog),
              std::vector<std::string>(4, "app " + FirmwareFile("headset_display_2097429.bin")))
        << "one run and three retries, and nothing after the step that failed";
}

} // namespace
