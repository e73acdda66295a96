// A station update that the status app does not live to finish: the real app is killed while
// the firmware goes over the air, its next start offers to finish the update, and the recovery
// window continues the transfer where the station left off, at the station's update address. And
// one that the station's bootloader refuses, since the station runs newer firmware than the
// tracking driver last saw.

#include "desktopicon.h"
#include "desktopstationroom.h"

#include "basestations/protocol/stationprotocol.h"
#include "support/basestations/stationsimulator.h"
#include "support/waitfor.h"
#include "vrcore/json.h"

#include <QSettings>

#include <X11/keysym.h>

#include <chrono>

namespace {

using namespace support;
using namespace std::chrono_literals;

/// The transfer stops answering once the station holds this many bytes of the new image.
constexpr uint32_t k_unHeldAtBytes = 8192;
constexpr const char* k_pchStationLog = "basestation_wireless.txt";

class StatusPanelStationRecovery : public StatusPanelInAStationRoom {
protected:
    void SetUp() override {
        StatusPanelOnADesktop::SetUp();
        if (IsSkipped())
            return;
        Json::Value settings = StationRoomSettings();
        // A headset with the second generation's features, whose settings offer the recovery.
        settings["driver_null"]["farspireTracking"] = true;
        OpenStationRoom(settings, {k_nearStation});
    }

    Json::Value Station() { return m_simulator->GetStation(k_nearStation.sName); }

    /// The status app's own record of the station's update, as its next start reads it.
    QVariant Stored(const char* pchKey) const {
        QSettings settings(
            QString::fromStdString(m_folders.HomePath(".config/Kestrum/statuspanel.conf")),
            QSettings::IniFormat);
        return settings.value(QStringLiteral("BaseStationUpdate/FSX-1A2B3C4D/") + pchKey);
    }

    /// Opens the station's menu on its button, right of the right hand's, and picks its update,
    /// below "Blink", which the menu offers once the radio has read the station's properties.
    void UpdateTheStationFromItsMenu() {
        ASSERT_TRUE(WaitFor([&] {
            return CountInLog("OnWorker_BaseStationReadProperties (Success)", k_pchStationLog) > 0;
        })) << "the radio never read the station";
        const auto leftAt = WaitForIcon(*m_desktop, Icon_t("null_left_controller_ready.png"));
        const auto rightAt = WaitForIcon(*m_desktop, Icon_t("null_right_controller_ready.png"));
        ASSERT_TRUE(leftAt && rightAt) << "the controllers' buttons did not show";
        const uint32_t unColumn = rightAt->first - leftAt->first;
        const std::optional<Picture_t> menu =
            OpenDeviceMenu(*m_desktop, {rightAt->first + unColumn, rightAt->second});
        ASSERT_TRUE(menu) << "the station's menu did not open";
        SavePicture(*menu, "station_update_menu");
        // "Blink", then "Update Device".
        for (const uint32_t unKey : {XK_Down, XK_Down, XK_Return})
            m_desktop->TypeKey(unKey);
    }
};

TEST_F(StatusPanelStationRecovery, AnUpdateCutShortByAKillIsFinishedAtTheUpdateAddress) {
    Json::Value faults;
    faults["hold_transfer_after"] = k_unHeldAtBytes;
    m_simulator->SetFaults(faults);
    StartStatusPanel();
    UpdateTheStationFromItsMenu();
    // The system stops for the update, as the user agrees with the wizard's default button.
    const auto [unWizard, wizard] = WaitForWindow("Firmware Update");
    ASSERT_NE(unWizard, 0u);
    SavePicture(wizard, "station_update_shutdown_question");
    const auto yes = CentreOf(wizard, k_statusPanelDefaultGreen, wizard.unHeight * 2 / 3);
    ASSERT_TRUE(yes) << "the wizard asks nothing";
    m_desktop->ClickAt(unWizard, 1, yes->first, yes->second);

    // Killed mid-transfer, with the station in its update mode, under its other address.
    ASSERT_TRUE(
        WaitFor([&] { return JsonGetUint32(Station(), "received_bytes") >= k_unHeldAtBytes; }, 60s))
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
    m_statusPanel.emplace(Start({"-nokillprocess"}));
    ASSERT_TRUE(WaitFor(
        [&] { return CountInLog("[System] Second starts reach this instance") > unStartsBefore; }));
    EXPECT_TRUE(WaitForLog("[Dismissable Warning Added] A base station update did not complete"));
    // The radio asks the station for its properties first, under the address that it has left,
    // so the window's search may answer after the window gave up on it: the answer still lists
    // the station, and the window then offers its update button, the blue one beside Done.
    const char* pchScanned = "OnWorker_BaseStationScan \"FSX-\" (Success)";
    const size_t unScansBefore = CountInLog(pchScanned, k_pchStationLog);
    ASSERT_TRUE(
        WaitFor([&] { return SendLink("statuspanel://open/settings/basestation/recovery"); }));
    ASSERT_TRUE(
        WaitFor([&] { return CountInLog(pchScanned, k_pchStationLog) > unScansBefore; }, 40s))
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
    SavePicture(recovery, "station_recovery_lists_the_station");
    ASSERT_TRUE(update);
    const size_t unBegins = JsonGetArray(Station(), "update_begins").size();
    m_desktop->ClickAt(unRecovery, 1, update->first, update->second);
    Json::Value station;
    EXPECT_TRUE(WaitFor(
        [&] {
            station = Station();
            return JsonGetUint64(station, "firmware_version") == 3005u;
        },
        120s))
        << Json_ToCompactString(station);
    const Json::Value& begins = JsonGetArray(station, "update_begins");
    ASSERT_GT(begins.size(), unBegins);
    const Json::Value& resumed = begins[static_cast<Json::ArrayIndex>(unBegins)];
    EXPECT_EQ(JsonGetString(resumed, "address"), "C0FFEE000013");
    EXPECT_EQ(JsonGetUint32(resumed, "nonce"), basestations::k_unNoNonce);
    EXPECT_FALSE(JsonGetBool(resumed, "restart"));
    EXPECT_EQ(JsonGetUint32(resumed, "offset"), k_unHeldAtBytes) << "the transfer began anew";
    // The radio reports success once the station is back under its own address.
    EXPECT_TRUE(WaitFor([&] { return !Stored("Address0").isValid(); })) << "the record stayed";
}

/// The station runs newer firmware than the manifest's since it was updated elsewhere; the
/// tracking driver still reports the version that it saw before.
class StatusPanelStationDowngrade : public StatusPanelStationRecovery {
protected:
    void SetUp() override {
        StatusPanelOnADesktop::SetUp();
        if (IsSkipped())
            return;
        Json::Value settings = StationRoomSettings();
        settings["driver_null"]["farspireTracking"] = true;
        settings["driver_farspire"]["BaseStationRadioOverride"] = "linkbox";
        basestations::StationConfiguration_t newer = k_nearStation;
        newer.ulFirmwareVersion = k_ulNewerThanTheManifest;
        OpenStationRoom(settings, {newer});
        WriteStationConfiguration(m_folders.TempPath("room"), {k_nearStation});
        UseRuntimeWithTools();
    }

    static constexpr uint64_t k_ulNewerThanTheManifest = 3009;
};

TEST_F(StatusPanelStationDowngrade, TheBootloaderRefusesTheOlderPackageAndOnlyCancelIsOffered) {
    StartStatusPanelCopy();
    UpdateTheStationFromItsMenu();
    const auto [unWizard, wizard] = WaitForWindow("Firmware Update");
    ASSERT_NE(unWizard, 0u);
    const auto yes = CentreOf(wizard, k_statusPanelDefaultGreen, wizard.unHeight * 2 / 3);
    ASSERT_TRUE(yes) << "the wizard asks nothing";
    m_desktop->ClickAt(unWizard, 1, yes->first, yes->second);

    ASSERT_TRUE(WaitFor(
        [&] {
            return CountInLog("entering state FirmwareWizard_State_BaseStation_WirelessFail with "
                              "FirmwareWizard_Failure_WirelessUpdateVersionRejected",
                              "firmware_update.txt") == 1;
        },
        120s));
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
    m_desktop->ClickAt(unWizard, 1, buttons[0].first, buttons[0].second);
    EXPECT_TRUE(WaitFor([&] {
        return CountInLog("Exiting Firmware Update", "firmware_update.txt") == 1 ||
               CountInLog("entering state FirmwareWizard_State_DeviceOverview",
                          "firmware_update.txt") == 1;
    }));
}

} // namespace
