#include "tethra/driver_tethra/session/trldonglemaintenance.h"

#include "tethra/driver_tethra/session/trldongledriver.h"
#include "tethra/driver_tethra/session/trldriverlog.h"
#include "tethra/driver_tethra/session/trlusbdevices.h"

#include "os/files.h"
#include "vrcommon/linkdongle/networkdriverkeys.h"
#include "vrcore/elevation.h"
#include "vrcore/files.h"
#include "vrcore/maintenanceresult.h"
#include "vrcore/pathregistry.h"
#include "vrcore/tracing.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace {

constexpr char k_pchDriverSection[] = "driver_tethra";
constexpr char k_pchInstallTitle[] = "Tethra Driver Install";
constexpr char k_pchInstallQuestion[] =
    "The wireless adapter of your headset needs its driver to be installed or updated. "
    "Install it now? You will be asked for the administrator's password.";
constexpr char k_pchRepairTitle[] = "Tethra Driver Settings";
constexpr char k_pchRepairQuestion[] =
    "A setting of the wireless adapter's network driver slows the link to your headset. "
    "Change it now? You will be asked for the administrator's password.";
constexpr int k_nRepairScans = 11;

struct DongleKind_t {
    uint16_t usVendorId;
    uint16_t usProductId;
};
constexpr std::array<DongleKind_t, 2> k_dongleKinds{{
    {k_usTRLFirstDongleVendorId, k_usTRLFirstDongleProductId},
    {k_usTRLOwnUsbVendorId, k_usTRLDongleProductId},
}};

std::string JoinArguments(const std::vector<std::string>& arguments) {
    std::string sJoined;
    for (const std::string& sArgument : arguments)
        sJoined += (sJoined.empty() ? "" : " ") + sArgument;
    return sJoined;
}

/// False when the stop came first.
bool WaitUnlessStopped(const std::stop_token& stop, std::chrono::milliseconds duration) {
    std::mutex mutex;
    std::condition_variable_any stopped;
    std::unique_lock lock(mutex);
    stopped.wait_for(lock, stop, duration, [] { return false; });
    return !stop.stop_requested();
}

} // namespace

bool TRLDongleMaintenance::CheckForMissingDrivers() {
    VR_TRACE_SCOPE("TRLDriver::CheckForMissingDrivers", "%s", "");
    const std::string sInf = m_context.resolveResource(k_pchDriverResource);
    if (sInf.empty() || !os::GetFileInfo(sInf))
        return false;

    bool bDongleFound = false;
    TRLDongleDriverLookup_t lookup;
    for (const DongleKind_t& kind : k_dongleKinds) {
        TRLLogMessage(false,
                      "Scanning for dongle devices with VID=%04X PID=%04X and associated driver "
                      "inf information.\n",
                      kind.usVendorId, kind.usProductId);
        if (!IsUsbDevicePresent(kind.usVendorId, kind.usProductId))
            continue;
        bDongleFound = true;
        TRLLogMessage(false, "Dongle found connected.\n");
        TRLLogMessage(false, "Scanning for installed dongle driver.\n");
        if (!FindDongleDriver(kind.usVendorId, kind.usProductId, lookup)) {
            TRLLogMessage(false, "Failed to scan for dongle driver.\n");
            return false;
        }
        TRLLogMessage(false, lookup.bListBuilt ? "Found installed dongle device.\n"
                                               : "No dongle driver found.\n");
        break;
    }
    if (!bDongleFound)
        TRLLogMessage(false, "No dongle driver found.\n");

    const bool bDiscFound =
        IsUsbDevicePresent(k_usTRLFirstDongleVendorId, k_usTRLDongleDiscProductId);
    if (bDiscFound)
        TRLLogMessage(false, "Dongle mass storage device found connected.\n");
    if (!bDongleFound && !bDiscFound && !lookup.bListBuilt) {
        TRLLogMessage(false, "No dongle device. Skipping driver check.\n");
        return false;
    }
    if (m_context.settings.GetBool(k_pchDriverSection, "preventDongleDriverUpdate")) {
        TRLLogMessage(false, "Not updating dongle driver (prevented by settings)\n");
        if (!lookup.bDriverFound)
            TRLLogMessage(false, "Warning: No dongle driver found + not installing a driver.\n");
        return false;
    }
    if (lookup.bDriverFound) {
        const TRLDriverInfo_t& driver = lookup.driver;
        const uint64_t ulVersion = driver.ulVersion;
        TRLLogMessage(false, "Found installed dongle driver.\n");
        TRLLogMessage(false, "Description:  %s\n", driver.sDescription.c_str());
        TRLLogMessage(false, "Manufacturer: %s\n", driver.sManufacturer.c_str());
        TRLLogMessage(false, "Provider:     %s\n", driver.sProvider.c_str());
        TRLLogMessage(
            false, "Version:      v%d.%d.%d.%d (0x%llx)\n",
            static_cast<int>(ulVersion >> 48 & 0xffff), static_cast<int>(ulVersion >> 32 & 0xffff),
            static_cast<int>(ulVersion >> 16 & 0xffff), static_cast<int>(ulVersion & 0xffff),
            static_cast<unsigned long long>(ulVersion));
        if (ulVersion >= k_ulTRLCurrentDongleDriverVersion) {
            TRLLogMessage(false, "Dongle driver is latest.\n");
            return false;
        }
        TRLLogMessage(false, "Dongle driver is out of date.\n");
    } else {
        TRLLogMessage(false, "No dongle driver installed. Requesting driver install.\n");
    }
    return !m_bInstallRequested.exchange(true);
}

void TRLDongleMaintenance::InstallDongleDriver(std::stop_token stop) {
    TRLLogMessage(
        false, "Triggering dongle driver install in %d seconds...\n",
        static_cast<int>(
            std::chrono::duration_cast<std::chrono::seconds>(m_context.installDelay).count()));
    if (!WaitUnlessStopped(stop, m_context.installDelay))
        return;
    TRLLogMessage(false, "Triggering dongle driver install...\n");
    if (!m_context.questions.AskYesNo(k_pchInstallTitle, k_pchInstallQuestion)) {
        TRLLogMessage(false, "Driver install cancelled by the user.\n");
        return;
    }
    const std::string sInf = m_context.resolveResource(k_pchDriverResource);
    if (sInf.empty() || !os::GetFileInfo(sInf)) {
        TRLLogMessage(false, "Error: inf file not found at \"%s\" (\"%s\")\n", k_pchDriverResource,
                      sInf.c_str());
        return;
    }
    const std::vector<std::string> arguments{"/install", "/add-driver", sInf};
    TRLLogMessage(false, "Driver install: running \"%s %s\"\n", "pnputil",
                  ("/install /add-driver \"" + sInf + "\"").c_str());
    // The tool's own exit code counts: an install that failed is no success.
    const ElevatedExit_t exit = RunElevatedAndWait("pnputil", arguments);
    const int nResult = exit ? *exit : -2;
    if (nResult != 0) {
        TRLLogMessage(false, "Driver install failed with error code %d\n", nResult);
        return;
    }
    TRLLogMessage(false, "Driver install completed successfully.");
    TRLLogMessage(false, "Restarting dongle.\n");
    RestartUsbDevice(k_usTRLFirstDongleVendorId, k_usTRLDongleDiscProductId);
    TRLLogMessage(false, "Dongle driver install completed.\n");
}

int32_t TRLDongleMaintenance::RunUsbScrub(const std::vector<std::string>& arguments,
                                          std::string* psLog) {
    const std::string sRuntime = PathRegistry_GetRuntimePath();
    const std::string sProgram = sRuntime + "/bin/linux64/usbscrub";
    const ElevatedExit_t exit = RunElevatedAndWait(sProgram, arguments);
    if (!exit)
        return -2;
    if (*exit != 0)
        return *exit;
    if (psLog) {
        const auto log = ReadFileLimited(GetMaintenanceResultPath(), k_ulMaxDocumentBytes);
        if (!log || log->empty()) {
            TRLLogMessage(false, "[System] Calling %s %s succeeded, but log file was empty\n",
                          sProgram.c_str(), JoinArguments(arguments).c_str());
            return -2;
        }
        *psLog = *log;
    }
    return 0;
}

void TRLDongleMaintenance::RepairNetworkDriverSettings(std::stop_token stop) {
    std::vector<std::string> keys;
    for (int nScan = 1; keys.empty(); ++nScan) {
        keys = FindNetworkDriverKeysToFix();
        if (!keys.empty())
            break;
        if (nScan == k_nRepairScans) {
            LogInfo("[tethra] Did not find network device class keys to update.");
            return;
        }
        if (!WaitUnlessStopped(stop, m_context.rescanDelay))
            return;
    }
    LogInfo("[tethra] Found %d driver class keys to update.", static_cast<int>(keys.size()));
    if (!m_context.questions.AskYesNo(k_pchRepairTitle, k_pchRepairQuestion)) {
        TRLLogMessage(false, "[tethra] Driver settings update declined by the user.\n");
        return;
    }
    if (const int32_t nResult = RunUsbScrub({"fixtethradriverregistry"}); nResult != 0) {
        LogWithLevel(LogLevel_Error, "[tethra] RunUsbScrub exited with %d", nResult);
        return;
    }
    const std::vector<std::string> remaining = FindNetworkDriverKeysToFix();
    if (remaining.empty()) {
        LogInfo("[tethra] Confirmed all dongle driver entries had their settings updated "
                "correctly.");
    } else {
        LogWithLevel(LogLevel_Error,
                     "[tethra] Not all dongle driver entries had their settings updated "
                     "correctly. %d/%d",
                     static_cast<int>(remaining.size()), static_cast<int>(keys.size()));
    }
}
