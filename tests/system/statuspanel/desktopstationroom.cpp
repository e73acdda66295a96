#include "desktopstationroom.h"

namespace support {

void StatusPanelInAStationRoom::OpenStationRoom(
    const Json::Value& settings,
    const std::vector<basestations::StationConfiguration_t>& stations) {
    WriteSettings(settings);
    m_simulator.emplace(stations, m_folders.TempPath("room"), m_folders.TempPath("stations"));
}

} // namespace support
