#pragma once

#include "statuspanel/runtime/statuspanelapp.h"

#include "statuspanel/basestations/basestationcontroller.h"
#include "statuspanel/kit/vrtranslator.h"
#include "support/basestations/stationsimulator.h"

#include <optional>

namespace support {

/// The status app as its start makes it, in the test's process, on a system of the test's own
/// whose simulated driver tracks a room of one station, reached over the external radio: its
/// settings store, log, pictures, English texts and style sheet, then its status controller and
/// its base-station controller, connected to the radio and knowing the station.
class StatusAppInAStationRoom : public StatusPanelSystem {
protected:
    StatusAppInAStationRoom();

    /// Starts the station simulator, the system and the app; returns once the radio has read the
    /// station's hardware id and nonce.
    void StartStatusApp(const basestations::StationConfiguration_t& station);
    /// Called once the app's store and looks are set, before its controllers start.
    virtual void PrepareStatusApp() {}

    std::optional<CStationSimulator> m_simulator;
    CQVRTranslator m_translator;
    CQBaseStationController* m_pStations = nullptr;
};

} // namespace support
