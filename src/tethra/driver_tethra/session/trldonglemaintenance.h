#pragma once

#include "tethra/driver_tethra/session/itrlquestionbox.h"

#include "tandril/settings.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

/// What the maintenance uses of the driver around it.
struct TRLDongleMaintenanceContext_t {
    vr::IVRSettings& settings;
    ITRLQuestionBox& questions;
    /// "{tethra}/..." as a path; empty when there is no such resource.
    std::function<std::string(const std::string&)> resolveResource;
    /// How long the worker waits before it offers the install, and between repair scans.
    std::chrono::milliseconds installDelay = std::chrono::seconds(8);
    std::chrono::milliseconds rescanDelay = std::chrono::seconds(3);
};

/// Keeps the PC ready for the wireless dongle: offers the dongle's driver when it is missing or
/// old, and has the maintenance tool turn off the network driver setting that breaks the link.
/// The check runs on the server's frame thread; the install and the repair on the driver's
/// worker, whose stop ends their waits.
class TRLDongleMaintenance {
public:
    static constexpr char k_pchDriverResource[] = "{tethra}/dongle/tethradongle.inf";

    explicit TRLDongleMaintenance(TRLDongleMaintenanceContext_t context)
        : m_context(std::move(context)) {}

    /// True, once in the process, when a driver install should be offered.
    bool CheckForMissingDrivers();
    void InstallDongleDriver(std::stop_token stop);
    void RepairNetworkDriverSettings(std::stop_token stop);

    /// Runs the runtime's "usbscrub" with the administrator's rights: 0 when it ran and
    /// succeeded, its exit code when it failed, -2 when it could not be started or its wanted
    /// log is empty.
    static int32_t RunUsbScrub(const std::vector<std::string>& arguments,
                               std::string* psLog = nullptr);

private:
    TRLDongleMaintenanceContext_t m_context;
    std::atomic<bool> m_bInstallRequested = false;
};
