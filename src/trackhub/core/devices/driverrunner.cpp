#include "trackhub/core/devices/driverrunner.h"

#include "vrcommon/names/enumnames.h"
#include "vrcommon/names/initerrorrank.h"
#include "vrcore/threadwatchdog.h"
#include "vrcore/timer.h"

using namespace vr;

namespace {

/// Well within the time that a client waits for its answer.
constexpr std::chrono::seconds k_loadWait(5);
constexpr double k_flDriverFrameSeconds = 1;

} // namespace

CDriverRunner::CDriverRunner(const DeviceServices_t& services, IDriverServer& server,
                             CPendingDevices& pending, Callbacks_t callbacks)
    : m_services(services), m_pending(pending), m_callbacks(std::move(callbacks)),
      m_loader(server, services.properties) {
    UpdateWorstInitError(&m_eBestError, &m_nBestErrorRank, VRInitError_Init_HmdNotFound);
}

void CDriverRunner::RunFrame() {
    if (TakeLoadRequest())
        LoadDrivers();

    const CThreadWatchdogLocation location("Driver frames");
    for (CServerTrackedDeviceProvider* pProvider : m_providers) {
        m_nFrameDeadlineTicks = GetTicks() + SecondsToTicks(k_flDriverFrameSeconds);
        pProvider->RunFrame();
    }
    m_nFrameDeadlineTicks = INT64_MAX;
    AddPendingDevicesToSharedState();
    if (m_bHeadsetErrorIsStale)
        PublishHeadsetError();
}

void CDriverRunner::Shutdown() {
    m_providers.clear();
    m_services.drivers.ResetDevices();
    m_services.drivers.CleanupDrivers();
}

EVRInitError CDriverRunner::WaitForHeadset() {
    std::unique_lock lock(m_mutex);
    if (m_eHeadsetError == VRInitError_None)
        return VRInitError_None;

    m_bLoadRequested = true;
    // The main loop loads them in its next frame, which need not wait for its period.
    m_services.events.WakeMainLoop();
    const uint32_t unPassesBefore = m_unPassCount;
    if (!m_passEnded.wait_for(lock, k_loadWait, [&] { return m_unPassCount != unPassesBefore; }))
        return VRInitError_Init_Retry;
    return m_eHeadsetError;
}

EVRInitError CDriverRunner::GetDriverError(std::string_view svDriver) const {
    const int32_t nDriver = m_services.drivers.FindDriver(svDriver);
    if (nDriver == k_nDriverNone)
        return VRInitError_Driver_Unknown;
    const std::scoped_lock lock(m_mutex);
    const auto it = m_driverErrors.find(nDriver);
    return it == m_driverErrors.end() ? VRInitError_Driver_NotLoaded : it->second;
}

bool CDriverRunner::IsPastDriverFrameDeadline() const {
    return std::this_thread::get_id() == m_mainThread && GetTicks() > m_nFrameDeadlineTicks;
}

bool CDriverRunner::TakeLoadRequest() {
    const std::scoped_lock lock(m_mutex);
    return std::exchange(m_bLoadRequested, false);
}

void CDriverRunner::LoadDrivers() {
    // A later pass gives the drivers that failed another chance. It resets no devices, since a
    // driver that is loaded would not announce them again.
    const CThreadWatchdogLocation location("Loading drivers");
    CDriverManager& drivers = m_services.drivers;
    m_triedDrivers.clear();
    if (!drivers.GetForcedDriver().empty())
        LoadForcedDriver(drivers.GetForcedDriver());
    else if (!drivers.HasHmdDevice())
        LoadUntilHeadset();

    const bool bLoadAll = AreMultipleDriversActivated(m_services);
    for (uint32_t unDriver = 0; unDriver < drivers.GetDriverCount(); ++unDriver) {
        if (bLoadAll || drivers.IsDriverAlwaysActivate(unDriver))
            LoadAndInitDriver(unDriver);
    }
    if (!drivers.HasHmdDevice()) {
        LogInfo("No connected devices found. Returning best error %s\n",
                EVRInitErrorToString(m_eBestError));
    }
    m_callbacks.onDriversLoaded();
    PublishHeadsetError();

    const std::scoped_lock lock(m_mutex);
    ++m_unPassCount;
    m_passEnded.notify_all();
}

void CDriverRunner::LoadForcedDriver(const std::string& sName) {
    const int32_t nDriver = m_services.drivers.FindDriver(sName);
    if (nDriver == k_nDriverNone) {
        LogInfo("Unknown forced driver %s\n", sName.c_str());
        UpdateWorstInitError(&m_eBestError, &m_nBestErrorRank, VRInitError_Driver_Unknown);
    } else if (!LoadAndInitDriver(nDriver)) {
        LogInfo("Can't load forced driver %s\n", sName.c_str());
    }
}

void CDriverRunner::LoadUntilHeadset() {
    CDriverManager& drivers = m_services.drivers;
    for (uint32_t unDriver = 0; unDriver < drivers.GetDriverCount(); ++unDriver) {
        if (!LoadAndInitDriver(unDriver))
            continue;
        if (drivers.HasHmdDevice())
            return;
        if (!drivers.GetDriver(unDriver).bRedirectsDisplay)
            LogInfo("Driver %s has no suitable devices.\n",
                    drivers.GetDriverName(unDriver).c_str());
    }
}

bool CDriverRunner::LoadAndInitDriver(uint32_t unDriver) {
    if (m_services.drivers.GetServerProvider(unDriver))
        return true;
    if (!m_triedDrivers.insert(unDriver).second)
        return false;

    ThreadWatchdogCheckin();
    EVRInitError eError = VRInitError_None;
    const bool bLoaded = m_loader.LoadAndInitDriver(unDriver, eError);
    if (bLoaded || eError != VRInitError_None)
        NoteDriverResult(unDriver, eError);
    if (!bLoaded)
        return false;

    m_providers.push_back(m_services.drivers.GetServerProvider(unDriver));
    AddPendingDevicesToSharedState();
    return true;
}

void CDriverRunner::AddPendingDevicesToSharedState() {
    m_pending.ActivateEach([this](const auto& device) { return ActivateDevice(device); });
}

bool CDriverRunner::ActivateDevice(const AnnouncedDevice_t& device) {
    TrackedDeviceIndex_t unDevice = k_unTrackedDeviceIndexInvalid;
    const EVRInitError eError =
        m_services.drivers.AddServerDevice(device.unDriver, device.pDriverObject, device.eClass,
                                           device.sSerial, &m_services.settings, &unDevice);
    if (device.eClass == TrackedDeviceClass_HMD) {
        NoteDriverResult(device.unDriver, eError);
        m_bHeadsetErrorIsStale = true;
    }
    if (eError != VRInitError_None) {
        LogWithLevel(LogLevel_Warning, "Could not activate pending device %s: %s\n",
                     device.sSerial.c_str(), EVRInitErrorToString(eError));
        m_callbacks.onActivationFailed();
        return false;
    }
    m_callbacks.onDeviceAdded(device, unDevice);
    return true;
}

void CDriverRunner::NoteDriverResult(uint32_t unDriver, EVRInitError eError) {
    if (eError != VRInitError_None)
        UpdateWorstInitError(&m_eBestError, &m_nBestErrorRank, eError);
    const std::scoped_lock lock(m_mutex);
    m_driverErrors[unDriver] = eError;
}

void CDriverRunner::PublishHeadsetError() {
    m_bHeadsetErrorIsStale = false;
    const EVRInitError eError = m_services.drivers.HasHmdDevice() ? VRInitError_None : m_eBestError;
    m_services.tracking.Lock()->eHmdError = eError;
    const std::scoped_lock lock(m_mutex);
    m_eHeadsetError = eError;
}
