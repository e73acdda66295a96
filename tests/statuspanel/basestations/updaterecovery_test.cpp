// A second-generation firmware update that breaks off mid-way leaves its record, and the
// recovery window finishes it at the station's update-mode address, against the station
// simulator and the simulated driver's tracked station.

#include "statuspanel/basestations/basestationrecoverywindow.h"
#include "statuspanel/basestations/stationroomapp.h"
#include "statuspanel/kit/messageboxpushbutton.h"
#include "statuspanel/window/vrstatuscontroller.h"
#include "teststations.h"
#include "windowpicture.h"

#include <QLabel>
#include <QPointer>
#include <QSettings>
#include <QTableWidget>

#include <fstream>

#include <gtest/gtest.h>

namespace {

using namespace support;
using basestations::StationConfiguration_t;

// Starts at firmware 3001, so a finished update to 3005 can be told from one that never took
// effect.
const StationConfiguration_t k_station = MakeWatchedStation(3001);

// Runs real updates through the base-station controller, collects their results in m_answers, and
// compares the stored record with the simulator's view of the station.
class BaseStationUpdateRecovery : public StatusAppInAStationRoom {
protected:
    void SetUp() override {
        // A failed ASSERT inside StartStatusApp only returns from that method, so this wrapper is
        // needed to stop the set-up as well.
        ASSERT_NO_FATAL_FAILURE(StartStatusApp(k_station));
        // Connected before any test starts an update, so no result can be missed; the component
        // argument is ignored.
        QObject::connect(m_pStations, &CQBaseStationController::SIG_BaseStationFirmwareUpdateDone,
                         [this](const QString& strSerial, EBaseStationComponent_t,
                                EBaseStationWirelessError_t eError) {
                             m_answers.emplace_back(strSerial, eError);
                         });
    }

    // Reads one value of the station's update record through a new QSettings, the way a later run
    // of the app would; a missing key gives an invalid QVariant.
    static QVariant Stored(const char* pchKey) {
        return QSettings().value(QStringLiteral("BaseStationUpdate/FSX-1A2B3C4D/") + pchKey);
    }

    // Asks the simulator afresh on each call, so the values are the station's present state and
    // not the controller's idea of it.
    Json::Value Station() { return m_simulator->GetStation(k_station.sName); }

    // One entry per finished update, successful or not, in order of arrival; its size shows
    // whether a further update ran.
    std::vector<std::pair<QString, EBaseStationWirelessError_t>> m_answers;
};

// Finds a visible child by its exact text, or returns null. Hidden children are skipped, so a
// button that exists but is not shown counts as absent.
template <typename T>
T* FindChild(QWidget* pWindow, const QString& strText) {
    for (T* pChild : pWindow->findChildren<T*>()) {
        if (pChild->text() == strText && pChild->isVisible())
            return pChild;
    }
    return nullptr;
}

TEST_F(BaseStationUpdateRecovery, ABrokenUpdateIsFinishedAtTheUpdateModeAddress) {
    Json::Value faults;
    // Makes the simulator break off the transfer part way; setting it to 0 further down lifts the
    // fault again.
    faults["drop_transfer_after"] = 8192;
    m_simulator->SetFaults(faults);
    const QString strPackage = QString::fromStdString(
        BuildPath("runtime/drivers/null/resources/firmware/basestation2_firmware_3005.fwpkg"));
    ASSERT_TRUE(m_pStations->BaseStationFirmwareUpdate(0x900000F, "FSX-1A2B3C4D",
                                                       BaseStationComponent_MCU, strPackage));
    // A broken transfer must still produce exactly one answer, and it must be an error.
    ASSERT_TRUE(WaitWithEvents([&] { return m_answers.size() == 1; }));
    EXPECT_NE(m_answers[0].second, BaseStationWireless_Success);
    // Ends the update session as its caller would; the record has to survive this for the recovery
    // to have something to work from.
    m_pStations->EndFirmwareUpdate(false);

    // What a status app killed during the transfer leaves behind, too.
    EXPECT_EQ(Stored("Address0").toString(), "C0FFEE000012");
    // The update-mode address is the normal address plus one, here ...12 and ...13, and both are
    // stored.
    EXPECT_EQ(Stored("Address1").toString(), "C0FFEE000013");
    EXPECT_EQ(Stored("Attempts").toInt(), 1);
    EXPECT_TRUE(m_pStations->IsRecoveryPromptPending());
    EXPECT_TRUE(Station()["update_mode"].asBool());

    // The fault is lifted before the window opens, so that the second transfer can run to its end.
    faults["drop_transfer_after"] = 0;
    m_simulator->SetFaults(faults);
    // Opens a recovery window and returns it once its table lists the station. It uses EXPECT
    // because ASSERT cannot return from a lambda that yields a value, so callers check the pointer
    // themselves.
    const auto OpenAndWaitForTheStation = [&] {
        QPointer<CQBaseStationRecoveryWindow> pWindow = new CQBaseStationRecoveryWindow;
        CQBaseStationRecoveryWindow::Present(pWindow);
        // The scan fills the table later, so the table, its single row and the label in column 1
        // may each be missing on the early tries.
        EXPECT_TRUE(WaitWithEvents([&] {
            auto* pTable = pWindow->findChild<QTableWidget*>();
            auto* pLabel = pTable && pTable->rowCount() == 1
                               ? qobject_cast<QLabel*>(pTable->cellWidget(0, 1))
                               : nullptr;
            return pLabel && pLabel->text() == "FSX-1A2B3C4D";
        }));
        return pWindow;
    };
    // A close by the window manager, with the station selected, starts nothing.
    QPointer<CQBaseStationRecoveryWindow> pWindow = OpenAndWaitForTheStation();
    pWindow->close();
    ASSERT_TRUE(WaitWithEvents([&] { return pWindow.isNull(); }));
    // Still one answer, so closing started no second update, and the station remains in update
    // mode for the next window.
    EXPECT_EQ(m_answers.size(), 1u);
    EXPECT_TRUE(Station()["update_mode"].asBool());

    // The update button does.
    pWindow = OpenAndWaitForTheStation();
    ASSERT_TRUE(pWindow);
    EXPECT_TRUE(SaveWindowPicture(*pWindow, "basestation_recovery_found"));
    CQMessageBoxPushButton* pUpdate = FindChild<CQMessageBoxPushButton>(
        pWindow, QCoreApplication::translate("CQBaseStationRecoveryWindow",
                                             "BS20_UpdateRecovery_UpdateDevice"));
    ASSERT_TRUE(pUpdate);
    pUpdate->click();
    ASSERT_TRUE(WaitWithEvents([&] { return m_answers.size() == 2; }));
    // The second answer carries the update-mode address instead of the station's name, because the
    // recovery reaches the station there.
    EXPECT_EQ(m_answers[1], std::pair(QStringLiteral("C0FFEE000013"), BaseStationWireless_Success));
    EXPECT_TRUE(WaitWithEvents([&] { return pWindow.isNull(); }));

    // Success shows in three places: the simulator runs 3005, the station has left update mode,
    // and the stored record is gone along with its prompt.
    EXPECT_EQ(Station()["firmware_version"].asUInt64(), 3005u);
    EXPECT_FALSE(Station()["update_mode"].asBool());
    EXPECT_FALSE(QSettings().childGroups().contains("BaseStationUpdate"));
    EXPECT_FALSE(m_pStations->IsRecoveryPromptPending());
}

// Covers a failure before the transfer begins, which must not leave a record the way a broken
// transfer does.
TEST_F(BaseStationUpdateRecovery, APackageTheRadioCannotReadLeavesNothingToRecover) {
    const std::string sPackage = TempPath("cut.zip");
    const std::string sGood = ReadFile(
        BuildPath("runtime/drivers/null/resources/firmware/basestation2_firmware_3005.zip"));
    // Guards the cut below: a missing or tiny package would make the test pass for the wrong
    // reason.
    ASSERT_GT(sGood.size(), 100u);
    // The temporary stream is destroyed at the end of this statement, so the half package is
    // written and closed before the update opens it.
    std::ofstream(sPackage, std::ios::binary) << sGood.substr(0, sGood.size() / 2);
    ASSERT_TRUE(m_pStations->BaseStationFirmwareUpdate(
        0x900000F, "FSX-1A2B3C4D", BaseStationComponent_MCU, QString::fromStdString(sPackage)));
    ASSERT_TRUE(WaitWithEvents([&] { return m_answers.size() == 1; }));
    // The damaged file is reported as an invalid argument and not as a wireless failure.
    EXPECT_EQ(m_answers[0].second, BaseStationWireless_InvalidArgument);
    m_pStations->EndFirmwareUpdate(false);

    // The station was never reached, so the status window asks for no recovery.
    EXPECT_FALSE(QSettings().childGroups().contains("BaseStationUpdate"));
    EXPECT_FALSE(m_pStations->IsRecoveryPromptPending());
    EXPECT_FALSE(Station()["update_mode"].asBool());
    EXPECT_EQ(Station()["firmware_version"].asUInt64(), 3001u);
}

/// A record that an earlier run of the status app left behind.
class BaseStationUpdateRecoveryAtStart : public BaseStationUpdateRecovery {
protected:
    // Runs after the settings path is set and before the controllers start, so they find this
    // record during their own start.
    void PrepareStatusApp() override {
        QSettings settings;
        // The group name holds the station's name, and it is the same path that an interrupted
        // update writes.
        settings.beginGroup("BaseStationUpdate/FSX-1A2B3C4D");
        settings.setValue("Address0", "C0FFEE000012");
        settings.setValue("Address1", "C0FFEE000013");
        settings.setValue("HardwareId", 0x900000F);
        settings.setValue("Attempts", 1);
        settings.setValue("PromptForRecovery", true);
    }
};

// The simulated station runs normally although a record says that its update broke off, so the
// window has to clear the record and offer no update.
TEST_F(BaseStationUpdateRecoveryAtStart, AStationRunningNormallyAgainEndsItsRecord) {
    CQVRStatusController* pStatus = CQVRStatusController::Instance();
    EXPECT_TRUE(
        pStatus->IsDismissableWarningActive(DismissableWarning_BaseStationUpdateFailedToComplete));

    QPointer<CQBaseStationRecoveryWindow> pWindow = new CQBaseStationRecoveryWindow;
    CQBaseStationRecoveryWindow::Present(pWindow);
    // Checked without running events in between: presenting the window is itself enough to take
    // the warning down.
    EXPECT_FALSE(
        pStatus->IsDismissableWarningActive(DismissableWarning_BaseStationUpdateFailedToComplete));
    const QString strNoneFound = QCoreApplication::translate("CQBaseStationRecoveryWindow",
                                                             "BS20_UpdateRecovery_NoStationsFound");
    // This text appears only after the window has searched, so waiting for it makes the checks
    // below valid.
    ASSERT_TRUE(WaitWithEvents([&] { return FindChild<QLabel>(pWindow, strNoneFound); }));
    EXPECT_TRUE(SaveWindowPicture(*pWindow, "basestation_recovery_none_found"));
    // The station advertises its own name: it left its update mode, and its record goes.
    EXPECT_FALSE(QSettings().childGroups().contains("BaseStationUpdate"));
    // With no station in update mode there must be no visible update button.
    EXPECT_FALSE(FindChild<CQMessageBoxPushButton>(
        pWindow, QCoreApplication::translate("CQBaseStationRecoveryWindow",
                                             "BS20_UpdateRecovery_UpdateDevice")));
    FindChild<CQMessageBoxPushButton>(
        pWindow, QCoreApplication::translate("CQBaseStationRecoveryWindow", "MessageBox_Done"))
        ->click();
    EXPECT_TRUE(WaitWithEvents([&] { return pWindow.isNull(); }));
    // No update result arrived, so the record was cleared without an update being run.
    EXPECT_TRUE(m_answers.empty());
}

} // namespace
