#pragma once

#include "basestations/stationconfiguration.h"
#include "driver_null/simulateddevice.h"

#include <cstdint>
#include <mutex>
#include <string>

/// What a simulated base station needs before its device is made: the texts its model names.
struct SimulatedBaseStationIdentity_t {
    explicit SimulatedBaseStationIdentity_t(const basestations::StationConfiguration_t& station)
        : configuration(station) {}

    basestations::StationConfiguration_t configuration;
};

/// A base station of the room's description, a tracking reference where the description puts it,
/// so that distances between stations are real. The station simulator answers for its radio.
class CSimulatedBaseStation : private SimulatedBaseStationIdentity_t, public CSimulatedDevice {
public:
    /// ulOfferedFirmware is the main firmware version that the driver's firmware manifest offers
    /// for the station's hardware; 0 when it offers none.
    CSimulatedBaseStation(const vr::DriverServices_t& services,
                          const basestations::StationConfiguration_t& station,
                          uint64_t ulOfferedFirmware);

    const std::string& GetName() const { return configuration.sName; }
    /// The firmware that the station runs, as the tracking system sees it; from any thread.
    void ObserveFirmware(uint64_t ulVersion);

protected:
    void OnActivate() override;

private:
    /// Reports the version, and whether the driver's manifest offers a newer one.
    void ReportFirmware(uint64_t ulVersion) const;

    uint64_t m_ulOfferedFirmware;
    std::mutex m_firmwareMutex; ///< Orders the reports of the version.
    /// The room's description until the station is seen.
    uint64_t m_ulFirmware;
};
