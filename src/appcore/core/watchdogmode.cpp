/*
 * Runs a process that loads watchdog drivers and launches the system when one of them reports a
 * device. Start sets up a private settings store, turns back if the setting is off or the system
 * already runs, and then loads each enabled driver with a context of its own. A driver's later
 * call to WatchdogWakeUp starts the launcher with a reason taken from the device class. Stop takes
 * the pieces down in the reverse order of their use, and must come after the drivers are gone.
 */
#include "appcore/core/watchdogmode.h"

#include "appcore/adapters/adapters.h"
#include "appcore/core/clientobjects.h"
#include "appcore/core/initerrortext.h"
#include "appcore/core/systemprograms.h"
#include "os/names.h"
#include "tandril/internal/appcoreinternal.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/drivers/driverlog.h"
#include "vrcommon/names/enumnames.h"
#include "vrcommon/settings/settingsmanager.h"
#include "vrcore/files.h"
#include "vrcore/ipc/sharedresourcenamespace.h"
#include "vrcore/pathregistry.h"
#include "vrcore/paths.h"
#include "vrcore/process.h"
#include "vrcore/systeminfo.h"

using namespace vr;

/// What a driver's watchdog can reach: its own log, and what the root serves in watchdog mode.
class CWatchdogDriverContext final : public IVRDriverContext {
public:
    CWatchdogDriverContext(IAppCoreCore& core, std::string sDriverName)
        : m_core(core), m_log(std::move(sDriverName)) {}

    void* GetGenericInterface(const char* pchVersion, EVRInitError* peError) override {
        // Only the log is answered here, because it carries the driver's name. A null version
        // counts as an empty one and goes on to the root.
        if (!StringEqualsIgnoreCase(EmptyIfNull(pchVersion), IVRDriverLog_Version))
            return m_core.GetGenericInterface(pchVersion, peError);
        // The root is not asked on this path, so the success code has to be written here.
        if (peError)
            *peError = VRInitError_None;
        return static_cast<IVRDriverLog*>(&m_log);
    }
    DriverHandle_t GetDriverHandle() override { return 0; }

private:
    IAppCoreCore& m_core;
    CDriverLog m_log;
};

namespace {

const char* GetWakeUpReason(ETrackedDeviceClass eClass) {
    switch (eClass) {
    case TrackedDeviceClass_HMD:
        return "watchdog_hmd";
    case TrackedDeviceClass_Controller:
        return "watchdog_controller";
    default:
        return "watchdog_unknown";
    }
}

// With a root of /a/runtime this tries /a/runtime/tools first and then /a/tools. The second path
// is returned unchecked, so a missing program shows up as a failed start.
std::string FindHomeApp() {
    const std::string sRoot = GetRuntimeInstallPath();
    const std::string sRelative =
        JoinPath3("tools/lumetra_environments/game/bin", os::k_pchPlatformName, "quarntours");
    const std::string sInside = JoinPath(sRoot, sRelative);
    return FileExists(sInside) ? sInside : JoinPath(StripFilename(sRoot), sRelative);
}

} // namespace

CWatchdogMode::CWatchdogMode(const ClientIdentity_t& identity, IAppCoreCore& core,
                             CClientObjects& objects)
    : m_identity(identity), m_core(core), m_objects(objects) {}

CWatchdogMode::~CWatchdogMode() = default;

EVRInitError CWatchdogMode::Start() {
    InitSharedResourceNamespaceForWatchdog();
    if (const EVRInitError eError = StartSettings())
        return eError;

    for (const char* pchProgram : {"trackhub", "statuspanel"}) {
        if (IsProcessRunningByName(pchProgram)) {
            LogInfo("Rejecting watchdog mode because %s is already running\n", pchProgram);
            return VRInitError_Init_AlreadyRunning;
        }
    }
    m_objects.system.Init();
    return LoadDrivers();
}

EVRInitError CWatchdogMode::StartSettings() {
    m_pSettings = std::make_unique<CSettingsManager>();
    if (m_pSettings->Init(m_objects.driverManager.GetSettingsDrivers()) != VRSettingsError_None)
        return VRInitError_Init_SettingsInitFailed;

    // The store must be registered before the two calls below, which look interfaces up in the
    // registry.
    m_settingsRegistration.emplace(IVRSettings_Version,
                                   static_cast<IVRSettings*>(m_pSettings.get()));
    CacheLatestInterfaces();
    InitInterfaceContext(CreateRegisteredInterface, false);
    return m_pSettings->GetBool("power", "autoLaunchLumetraOnButtonPress")
               ? VRInitError_None
               : VRInitError_Init_WatchdogDisabledInSettings;
}

EVRInitError CWatchdogMode::LoadDrivers() {
    CDriverManager& drivers = m_objects.driverManager;
    int nLoaded = 0;
    for (uint32_t unDriver = 0; unDriver < drivers.GetDriverCount(); ++unDriver) {
        if (!drivers.IsDriverAvailable(unDriver) || !drivers.IsEnabled(unDriver))
            continue;
        const std::string& sName = drivers.GetDriverName(unDriver);
        // The driver gets a raw pointer to its context. Holding each one by unique_ptr keeps that
        // address fixed while the vector grows.
        m_driverContexts.push_back(std::make_unique<CWatchdogDriverContext>(m_core, sName));
        // A driver that fails is logged and passed over. If one of three loads, the count is 1 and
        // the start succeeds.
        if (const EVRInitError eError = drivers.LoadDriver(unDriver, EDriverProviderKind::Watchdog,
                                                           m_driverContexts.back().get())) {
            LogInfo("Unable to init watchdog mode for driver %s: %s\n", sName.c_str(),
                    ClientInitErrorText(eError));
        } else {
            ++nLoaded;
        }
    }

    if (nLoaded == 0) {
        LogInfo("No drivers were capable of being watchdogs. Failing init.\n");
        return VRInitError_Init_LowPowerWatchdogNotSupported;
    }
    LogInfo("%d drivers initialized for watchdog mode.\n", nLoaded);
    return VRInitError_None;
}

void CWatchdogMode::Stop() {
    // The order matters: the store leaves the registry, the cached interfaces are looked up anew,
    // and only then is the store destroyed, so that no cached pointer to it is left over.
    m_driverContexts.clear();
    m_settingsRegistration.reset();
    CacheLatestInterfaces();
    m_pSettings.reset();
}

EVRInitError CWatchdogMode::PreloadHomeApp() const {
    // The store exists only between Start and Stop, so a null pointer means that there is nothing
    // to preload. That, a disabled setting and a home app already running all count as success.
    if (!m_pSettings || !m_pSettings->GetBool("lumetra", "enableHomeApp") ||
        IsProcessRunningByName("quarntours")) {
        return VRInitError_None;
    }
    return StartSystemProgram("ZURado",
                              {.arguments = {FindHomeApp(), "-preloadonly", "-preloadkpks_all"}})
               ? VRInitError_None
               : VRInitError_Init_HearthStartupFailed;
}

void CWatchdogMode::WatchdogWakeUp(ETrackedDeviceClass eClass) {
    if (m_identity.eType != VRApplication_QuarnWatchdog) {
        LogInfo("Ignoring WatchdogWakeUp from driver because appcore isn't in watchdog mode\n");
        return;
    }
    if (IsWorkstationLocked()) {
        LogInfo("Ignoring WatchdogWakeUp because the workstation is locked\n");
        return;
    }
    LogInfo("WatchdogWakeup( %s ) called\n", ETrackedDeviceClassToString(eClass));

    const std::string sProgram = GetSystemProgramPath("launchgate");
    if (!FileExists(sProgram)) {
        LogInfo("Watchdog was unable to find LaunchGate at %s\n", sProgram.c_str());
        return;
    }
    if (!StartSystemProgram("LaunchGate for watchdog",
                            {.arguments = {sProgram, "-startupreason", GetWakeUpReason(eClass)}})) {
        return;
    }

    VREvent_t event{};
    event.data.process.unPid = ProcessGetCurrentId();
    if (IAppCoreInternal* pRoot = vr_internal::AppCoreInternal())
        pRoot->QueueLocalEvent(event);
}
