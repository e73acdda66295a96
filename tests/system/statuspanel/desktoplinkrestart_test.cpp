// The link box's program, which the radio library starts for the status app, is started again
// when it is killed, and the stations themselves are still put to sleep when the headset idles.

#include "desktopstationroom.h"

#include "os/names.h"
#include "os/process.h"
#include "os/system.h"
#include "os/timerclock.h"
#include "support/system/serverconnection.h"
#include "support/waitfor.h"
#include "tandril/basestationwireless.h"

#include <chrono>

namespace {

using namespace support;
using namespace std::chrono_literals;

class StatusPanelOverTheLinkBox : public StatusPanelInAStationRoom {
protected:
    void SetUp() override {
        StatusPanelOnADesktop::SetUp();
        if (IsSkipped())
            return;
        OpenRoomOverRadio("linkbox", MakeRoomAround(k_nearStation), IdlingRoomSettings());
    }

    int PowerState() { return m_simulator->GetStation(k_nearStation.sName)["power_state"].asInt(); }

    /// The link programs that the status app started.
    std::vector<uint32_t> LinkPrograms() const {
        std::vector<uint32_t> links;
        for (const uint32_t unId : os::FindProcessesByName(os::MapPlatformName("dezedozu.exe"))) {
            if (os::GetParentProcessId(unId) == m_statusPanel->Id())
                links.push_back(unId);
        }
        return links;
    }
};

TEST_F(StatusPanelOverTheLinkBox, AKilledLinkProgramIsStartedAgainAndTheStationsStillSleep) {
    StartStatusPanel();
    // Killed once the start's work on the room's four stations is done: the exchange that a kill
    // cuts short fails, and its station is left out until it is heard again.
    ASSERT_TRUE(WaitFor([&] {
        return CountInLog("OnWorker_BaseStationReadProperties (Success)",
                          "basestation_wireless.txt") == 4;
    }));
    ASSERT_TRUE(WaitFor([&] { return PowerState() == PowerState_On; }))
        << "the start did not wake the station";
    const std::vector<uint32_t> links = LinkPrograms();
    ASSERT_EQ(links.size(), 1u);
    ASSERT_TRUE(os::CProcess::Open(links.front())->Signal(os::ESignal::Kill));

    // The headset is taken off and lies still: putting the stations to sleep needs the link.
    CServerConnection server;
    ASSERT_TRUE(server.DebugRequest(vr::k_unTrackedDeviceIndex_Hmd, "input /proximity 0"));
    // The near station's firmware knows no standby: it is woken and then switched off.
    EXPECT_TRUE(WaitFor([&] {
        os::AdvanceTimerClock(5min);
        return PowerState() == PowerState_Off;
    })) << "the station was not put to sleep once the link program was killed: "
        << m_simulator->GetStation(k_nearStation.sName).toStyledString()
        << ReadFile(m_folders.LogPath("basestation_wireless.txt"));
    EXPECT_TRUE(m_folders.WaitForLog(
        "basestation_wireless.txt",
        "Power Management: FSX-1A2B3C4D, Found In Scan, Operation:Standby, Result:Success."));
    EXPECT_TRUE(m_folders.WaitForLog(
        "basestation_wireless.txt", "Bluetooth Link had stopped: started it again, 1 of 10 times"));
    const std::vector<uint32_t> now = LinkPrograms();
    ASSERT_EQ(now.size(), 1u);
    EXPECT_NE(now.front(), links.front());
}

} // namespace
