#pragma once

#include <stop_token>

/// The PC's network facts and the upkeep of the wireless dongle's and adapters' drivers.
class ITRLNetworkMaintenance {
public:
    virtual ~ITRLNetworkMaintenance() = default;

    /// Reads the adapters again, at most as often as the maintenance likes; true on a change.
    /// Server's frame thread and the provider's init thread.
    virtual bool UpdateNetworkInfo() = 0;
    virtual bool IsWirelessHost() const = 0;
    /// True when a dongle driver install should be offered.
    virtual bool CheckForMissingDrivers() = 0;
    /// These two wait and scan for long: they end early once a stop is requested.
    virtual void InstallDongleDriver(std::stop_token stop) = 0;
    virtual void RepairNetworkDriverRegistry(std::stop_token stop) = 0;
};
