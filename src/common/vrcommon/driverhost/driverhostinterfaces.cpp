#include "vrcommon/driverhost/driverhostinterfaces.h"

#include "tandril/driver.h"

bool DriverHostInterfaces_t::Fetch(vr::IVRDriverContext* pDriverContext) {
    *this = {};
    pContext = pDriverContext;
    if (!pContext)
        return false;
    const auto fetch = [this]<typename Interface>(Interface*& pInterface, const char* pchVersion) {
        pInterface = vr::GetDriverInterface<Interface>(*pContext, pchVersion);
        return pInterface != nullptr;
    };
    const bool bHost = fetch(pHost, vr::ITrackHubDriverHost_Version);
    const bool bSettings = fetch(pSettings, vr::IVRSettings_Version);
    fetch(pProperties, vr::IVRProperties_Version);
    const bool bLog = fetch(pLog, vr::IVRDriverLog_Version);
    const bool bManager = fetch(pDriverManager, vr::IVRDriverManager_Version);
    const bool bResources = fetch(pResources, vr::IVRResources_Version);
    fetch(pInput, vr::IVRDriverInput_Version);
    fetch(pPaths, vr::IVRPaths_Version);
    fetch(pApplications, vr::IVRApplications_Version);
    return bHost && bSettings && bLog && bManager && bResources;
}
