#include "trackhub/drivers/driverloader.h"

#include "trackhub/drivers/vrdrivercontext.h"
#include "vrcommon/drivers/drivermanager.h"
#include "vrcommon/names/enumnames.h"

using namespace vr;

CDriverLoader::CDriverLoader(IDriverServer& server, IVRPropertiesInternal& properties)
    : m_server(server), m_properties(properties) {}

CDriverLoader::~CDriverLoader() = default;

bool CDriverLoader::LoadAndInitDriver(uint32_t unDriver, EVRInitError& eError) {
    if (!MayLoad(unDriver))
        return false;

    CDriverManager& drivers = m_server.GetDriverManager();
    const EVRInitError eResult =
        drivers.LoadDriver(unDriver, EDriverProviderKind::Server, FindOrCreateContext(unDriver));
    if (eResult == VRInitError_None)
        return true;

    m_server.DropPendingTrackedDevices(unDriver);
    LogInfo("Unable to load driver %s because of error %s(%d). Skipping.\n",
            drivers.GetDriverName(unDriver).c_str(), EVRInitErrorToString(eResult), eResult);
    eError = eResult;
    return false;
}

bool CDriverLoader::MayLoad(uint32_t unDriver) const {
    const CDriverManager& drivers = m_server.GetDriverManager();
    if (!drivers.IsDriverAvailable(unDriver))
        return false;

    const DriverRecord_t& driver = drivers.GetDriver(unDriver);
    if (!driver.bEnabled) {
        LogWithLevel(LogLevel_Warning, "Not loading driver %s because it is disabled in settings\n",
                     driver.sName.c_str());
    } else if (driver.bBlockedBySafeMode) {
        LogWithLevel(LogLevel_Warning,
                     "Not loading driver %s because it was blocked by a previous safe mode event\n",
                     driver.sName.c_str());
    }
    return driver.bEnabled && !driver.bBlockedBySafeMode;
}

CVRDriverContextLatest* CDriverLoader::FindOrCreateContext(uint32_t unDriver) {
    std::unique_ptr<CVRDriverContextLatest>& pContext = m_contexts[unDriver];
    if (pContext)
        return pContext.get();

    const DriverHandle_t ulDriver = MakeContainerHandle(ContainerKind_Driver, unDriver);
    if (m_properties.CreateSharedContainer(ulDriver) == TrackedProp_Success) {
        pContext = std::make_unique<CVRDriverContextLatest>(m_server, unDriver);
    } else {
        LogWithLevel(LogLevel_Error, "Unable to create property container %llu for driver %s\n",
                     static_cast<unsigned long long>(ulDriver),
                     m_server.GetDriverManager().GetDriverName(unDriver).c_str());
    }
    return pContext.get();
}
