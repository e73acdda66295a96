// A station update that the status app does not live to finish: the real app is killed while
// the firmware goes over the air, its next start offers to finish the update, and the recovery
// window continues the transfer where the station left off, at the station's update address,
// whether the external radio reaches the station or the link box does. And one that the
// station's bootloader refuses, since the station runs newer firmware than the manifest's that
// the recovery window puts on it.

#include "desktopicon.h"
#include "desktopstationroom.h"

#include "basestations/protocol/stationprotocol.h"
#include "os/slowdown.h"
#include "support/basestations/stationsimulator.h"
#include "support/waitfor.h"
#include "vrcore/json.h"

#include <QSettings>

#include <X11/keysym.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace {

using namespace support;
using namespace std::chrono_literals;

/// The transfer stops answering once the station holds this many bytes of the new image.
constexpr uint32_t k_unHeldAtBytes = 8192;
constexpr const char* k_pchStationLog = "basestation_wireless.txt";
/// Logged as the radio is up and the settings offer what needs it.
constexpr const char* k_pchPropertyQuery =
    "[Bluetooth Controller] Radio Property Query: FSX-1A2B3C4D";

/// A room of one station, reached over the radio that the test names, with the status app run
/// from a runtime whose tools hold the link box's program.
class StatusPanelStationUpdate : public StatusPanelInAStationRoom {
protected:
    void OpenRoomOverRadio(const char* pchRadio,
                           const basestations::StationConfiguration_t& station) {
        m_sRadio = pchRadio;
        StatusPanelInAStationRoom::OpenRoomOverRadio(pchRadio, station);
    }

    Json::Value Station() { return m_simulator->GetStation(k_nearStation.sName); }

    /// A screenshot's name, with the radio's.
    std::string Named(const char* pchPicture) const {
        return std::string(pchPicture) + "_" + m_sRadio;
    }

    /// The status app's own record of the station's update, as its next start reads it.
    QVariant Stored(const char* pchKey) const {
        QSettings settings(
            QString::fromStdString(m_folders.HomePath(".config/Kestrum/statuspanel.conf")),
            QSettings::IniFormat);
        return settings.value(QStringLiteral("BaseStationUpdate/FSX-1A2B3C4D/") + pchKey);
    }

    /// Opens the recovery window, as the warning's link does, and once it lists the station,
    /// saves it as NAME and clicks its update button.
    void UpdateFromTheRecoveryWindow(const std::string& sName) {
        // The radio asks the station for its properties first, under the address that it has
        // left, so the window's search may answer after the window gave up on it: the answer
        // still lists the station, and the window then offers its update button, the blue one
        // beside Done.
        const char* pchScanned = "OnWorker_BaseStationScan \"FSX-\" (Success)";
        const size_t unScansBefore = CountInLog(pchScanned, k_pchStationLog);
        ASSERT_TRUE(
            WaitFor([&] { return SendLink("statuspanel://open/settings/basestation/recovery"); }));
        ASSERT_TRUE(WaitFor([&] { return CountInLog(pchScanned, k_pchStationLog) > unScansBefore; },
                            40s * os::k_nBuildSlowdown))
            << "the recovery window's search never ended";
        uintptr_t unRecovery = 0;
        Picture_t recovery;
        std::optional<std::pair<int16_t, int16_t>> update;
        EXPECT_TRUE(WaitFor([&] {
            // Settled: the answer reaches the window just after the radio logs it.
            const Picture_t previous = std::exchange(recovery, m_desktop->Grab(unRecovery));
            unRecovery = FindWindowByTitle("Finish Base Station Update");
            update = CentreOf(recovery, k_statusPanelButtonBlue, recovery.unHeight * 2 / 3);
            return unRecovery && update && recovery.pixels == previous.pixels;
        })) << "the recovery window offers no update";
        SavePicture(recovery, sName);
        ASSERT_TRUE(update);
        m_desktop->ClickAt(unRecovery, 1, update->first, update->second);
    }

    std::string m_sRadio;
};

using StatusPanelStationRecovery = StatusPanelOverEachRadio<StatusPanelStationUpdate>;

TEST_P(StatusPanelStationRecovery, AnUpdateCutShortByAKillIsFinishedAtTheUpdateAddress) {
    Json::Value faults;
    faults["hold_transfer_after"] = k_unHeldAtBytes;
    m_simulator->SetFaults(faults);
    StartStatusPanel();
    UpdateTheStationFromItsMenu(Named("station_update_menu"));
    // The system stops for the update, as the user agrees with the wizard's default button.
    const auto [unWizard, wizard] = WaitForWindow("Firmware Update");
    ASSERT_NE(unWizard, 0u);
    SavePicture(wizard, Named("station_update_shutdown_question"));
    const auto yes = CentreOf(wizard, k_statusPanelDefaultGreen, wizard.unHeight * 2 / 3);
    ASSERT_TRUE(yes) << "the wizard asks nothing";
    m_desktop->ClickAt(unWizard, 1, yes->first, yes->second);

    // Killed mid-transfer, with the station in its update mode, under its other address.
    ASSERT_TRUE(
        WaitFor([&] { return JsonGetUint32(Station(), "received_bytes") >= k_unHeldAtBytes; },
                60s * os::k_nBuildSlowdown))
        << "the transfer did not start: " << Json_ToCompactString(Station());
    m_statusPanel->Kill();
    EXPECT_TRUE(JsonGetBool(Station(), "update_mode"));
    EXPECT_EQ(Stored("Address0").toString(), "C0FFEE000012");
    EXPECT_EQ(Stored("Address1").toString(), "C0FFEE000013");
    EXPECT_EQ(Stored("Attempts").toInt(), 1);
    EXPECT_TRUE(Stored("PromptForRecovery").toBool());
    faults["hold_transfer_after"] = 0;
    m_simulator->SetFaults(faults);

    // The next start warns that the update did not complete, and its recovery window finds the
    // station by the record.
    const size_t unStartsBefore = CountInLog("[System] Second starts reach this instance");
    const size_t unQueriesBefore = CountInLog(k_pchPropertyQuery, k_pchStationLog);
    m_statusPanel.emplace(Start({"-nokillprocess"}));
    ASSERT_TRUE(WaitFor(
        [&] { return CountInLog("[System] Second starts reach this instance") > unStartsBefore; }));
    EXPECT_TRUE(WaitForLog("[Dismissable Warning Added] A base station update did not complete"));
    // The warning comes before the radio is up, and the window's link, as the settings' button
    // that it stands for, acts only once it is: then the radio asks after the station at once.
    ASSERT_TRUE(WaitFor([&] {
        return CountInLog(k_pchPropertyQuery, k_pchStationLog) > unQueriesBefore;
    })) << "the radio did not come up again";
    const size_t unBegins = JsonGetArray(Station(), "update_begins").size();
    const size_t unGattWrites = JsonGetArray(Station(), "gatt_writes").size();
    ASSERT_NO_FATAL_FAILURE(
        UpdateFromTheRecoveryWindow(Named("station_recovery_lists_the_station")));
    Json::Value station;
    EXPECT_TRUE(WaitFor(
        [&] {
            station = Station();
            return JsonGetUint64(station, "firmware_version") == 3005u;
        },
        120s * os::k_nBuildSlowdown))
        << Json_ToCompactString(station);
    const Json::Value& begins = JsonGetArray(station, "update_begins");
    ASSERT_GT(begins.size(), unBegins);
    const Json::Value& resumed = begins[static_cast<Json::ArrayIndex>(unBegins)];
    EXPECT_EQ(JsonGetString(resumed, "address"), "C0FFEE000013");
    EXPECT_EQ(JsonGetUint32(resumed, "offset"), k_unHeldAtBytes) << "the transfer began anew";
    if (JsonHasMember(resumed, "nonce")) {
        // The external radio's request names the nonce and the restart to the station.
        EXPECT_EQ(JsonGetUint32(resumed, "nonce"), basestations::k_unNoNonce);
        EXPECT_FALSE(JsonGetBool(resumed, "restart"));
    } else {
        // The link box's update service is told neither: the radio paired with no station to
        // reboot it into its bootloader, and its library says how it was asked to go on.
        EXPECT_EQ(JsonGetArray(station, "gatt_writes").size(), unGattWrites);
        EXPECT_EQ(CountInLog("[DFU] Nonce:    -1", k_pchStationLog), 1u);
        EXPECT_EQ(CountInLog("[DFU] Restart:  Continue", k_pchStationLog), 1u);
    }
    // The radio reports success once the station is back under its own address.
    EXPECT_TRUE(WaitFor([&] { return !Stored("Address0").isValid(); })) << "the record stayed";
}

INSTANTIATE_TEST_SUITE_P(Radios, StatusPanelStationRecovery,
                         ::testing::Values("external", "linkbox"),
                         [](const auto& radio) { return std::string(radio.param); });

/// The station runs newer firmware than the manifest's since it was updated elsewhere, and
/// waits in its bootloader for an update that did not finish.
class StatusPanelStationDowngrade : public StatusPanelStationUpdate {
protected:
    void SetUp() override {
        StatusPanelOnADesktop::SetUp();
        if (IsSkipped())
            return;
        basestations::StationConfiguration_t newer = k_nearStation;
        newer.ulFirmwareVersion = k_ulNewerThanTheManifest;
        // An update that did not finish left the station in its bootloader, with the newer
        // firmware still installed.
        Json::Value state;
        Json::Value& station = state["stations"].append(Json::objectValue);
        station["name"] = newer.sName;
        station["firmware_version"] = Json::UInt64(k_ulNewerThanTheManifest);
        station["update_mode"] = true;
        std::filesystem::create_directories(m_folders.TempPath("stations"));
        ASSERT_TRUE(Json_WriteFile(m_folders.TempPath("stations/stations.json"), state));
        OpenRoomOverRadio("linkbox", newer);
    }

    static constexpr uint64_t k_ulNewerThanTheManifest = 3009;
};

TEST_F(StatusPanelStationDowngrade, TheBootloaderRefusesTheOlderPackageAndOnlyCancelIsOffered) {
    // That update left the status app's record, too. The station runs firmware past the
    // manifest's, so the overview finds every device up to date.
    {
        QSettings stored(
            QString::fromStdString(m_folders.HomePath(".config/Kestrum/statuspanel.conf")),
            QSettings::IniFormat);
        stored.beginGroup(QStringLiteral("BaseStationUpdate/FSX-1A2B3C4D"));
        stored.setValue(QStringLiteral("Address0"), QStringLiteral("C0FFEE000012"));
        stored.setValue(QStringLiteral("Address1"), QStringLiteral("C0FFEE000013"));
        stored.setValue(QStringLiteral("HardwareId"),
                        QVariant::fromValue<qulonglong>(k_nearStation.ulHardwareId));
        stored.setValue(QStringLiteral("Attempts"), 1);
        stored.setValue(QStringLiteral("PromptForRecovery"), true);
    }
    StartStatusPanel();
    const auto [unOverview, overview] =
        OpenTheOverviewFromTheMenu(4, "station_downgrade_overview_up_to_date");
    ASSERT_NE(unOverview, 0u);
    EXPECT_TRUE(Icon_t::OfStatusApp("icon_warning.png").FindAllIn(overview).empty());
    EXPECT_TRUE(WaitForWizardLog("0 Updates scheduled for FSX-1A2B3C4D"));
    const auto done = WaitForButtons(unOverview, 1);
    ASSERT_EQ(done.size(), 1u);
    m_desktop->ClickAt(unOverview, 1, done[0].first, done[0].second);
    ASSERT_TRUE(WaitForWizardLog("Exiting Firmware Update"));

    // The recovery window finishes the update with the manifest's firmware, whatever the station
    // runs: its bootloader refuses the older package.
    EXPECT_TRUE(WaitForLog("[Dismissable Warning Added] A base station update did not complete"));
    ASSERT_NO_FATAL_FAILURE(UpdateFromTheRecoveryWindow("station_downgrade_recovery"));
    const auto [unWizard, wizard] = WaitForWindow("Firmware Update");
    ASSERT_NE(unWizard, 0u);
    ASSERT_TRUE(WaitFor(
        [&] {
            return CountInLog("entering state FirmwareWizard_State_BaseStation_WirelessFail with "
                              "FirmwareWizard_Failure_WirelessUpdateVersionRejected",
                              "firmware_update.txt") == 1;
        },
        120s * os::k_nBuildSlowdown));
    // The bootloader refused the init packet's version with its extended error, the link said
    // so, and nothing was flashed.
    EXPECT_EQ(CountInLog("HANDLE:0012 60040B05", k_pchStationLog), 1u);
    EXPECT_EQ(CountInLog("(vl2_error: DezeDozuError_DFUError_FWVersionFailure)", k_pchStationLog),
              1u);
    EXPECT_EQ(CountInLog("(BaseStationWireless_DFUError_VersionRejected)", k_pchStationLog), 1u);
    EXPECT_EQ(JsonGetUint64(Station(), "firmware_version"), k_ulNewerThanTheManifest);
    // The user cannot put that right here: only Cancel is offered.
    const auto buttons = WaitForButtons(unWizard, 1);
    ASSERT_EQ(buttons.size(), 1u);
    SavePicture(m_desktop->Grab(unWizard), "station_downgrade_refused");
    const auto countInWizardLog = [&](const char* pchText) {
        return CountInLog(pchText, "firmware_update.txt");
    };
    const size_t unExits = countInWizardLog("Exiting Firmware Update");
    const size_t unOverviews =
        countInWizardLog("entering state FirmwareWizard_State_DeviceOverview");
    m_desktop->ClickAt(unWizard, 1, buttons[0].first, buttons[0].second);
    EXPECT_TRUE(WaitFor([&] {
        return countInWizardLog("Exiting Firmware Update") > unExits ||
               countInWizardLog("entering state FirmwareWizard_State_DeviceOverview") > unOverviews;
    }));
}

} // namespace
