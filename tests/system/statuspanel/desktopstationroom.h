#pragma once

#include "desktopstatuspanel.h"

#include "basestations/stationconfiguration.h"
#include "support/basestations/stationsimulator.h"

#include <gtest/gtest.h>
#include <json/value.h>

#include <optional>
#include <vector>

namespace support {

/// The status app on a desktop, in a room of base stations that the station simulator plays.
class StatusPanelInAStationRoom : public StatusPanelOnADesktop {
protected:
    /// Writes the system's settings, which StationRoomSettings begins, and starts the simulator
    /// with these stations in the folder "room" that those settings name.
    void OpenStationRoom(const Json::Value& settings,
                         const std::vector<basestations::StationConfiguration_t>& stations);

    /// A room of that one station, reached over the radio that the name picks ("external" or
    /// "linkbox"), and the status app run from a runtime whose tools hold the link box's program.
    /// The settings say nothing of the headset's tracking: a room of second-generation stations
    /// is enough for their recovery to be offered.
    void OpenRoomOverRadio(const char* pchRadio,
                           const basestations::StationConfiguration_t& station);
    /// The same with these stations and the room's settings, which StationRoomSettings or
    /// IdlingRoomSettings begin.
    void OpenRoomOverRadio(const char* pchRadio,
                           const std::vector<basestations::StationConfiguration_t>& stations,
                           Json::Value settings);

    /// The room's settings for a status app that puts the stations to sleep five idle minutes after
    /// the headset's standby, which comes a second after the headset lies still.
    Json::Value IdlingRoomSettings() const;

    /// Opens the status window's menu on its button and picks its fifth entry, Devices, and
    /// that submenu's first, Update Firmware; the wizard's window and its picture, saved as NAME,
    /// once it shows the overview of that many devices, each with its status picture.
    std::pair<uintptr_t, Picture_t> OpenTheOverviewFromTheMenu(size_t unDevices,
                                                               const std::string& sName);

    /// Once the radio has read the station's properties, opens the menu of the first station's
    /// button, right of the right hand's, saves it as NAME and picks its update.
    void UpdateTheStationFromItsMenu(const std::string& sName);

    std::optional<CStationSimulator> m_simulator;
};

/// A room of the near station, reached over the radio that the test's parameter names; Room is
/// StatusPanelInAStationRoom or a fixture that opens such rooms its own way.
template <typename Room>
class StatusPanelOverEachRadio : public Room, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        StatusPanelOnADesktop::SetUp();
        if (this->IsSkipped())
            return;
        this->OpenRoomOverRadio(this->GetParam(), k_nearStation);
    }
};

} // namespace support
