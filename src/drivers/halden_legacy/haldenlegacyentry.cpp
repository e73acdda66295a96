// The plug-in's one export.

#include "drivers/halden_legacy/serverdriverhalden.h"

// Builds the plug-in's single provider on the first call and lets vr::FindOfferedInterface match
// it against the requested version.
TANDRIL_DRIVER_EXPORT void* HmdDriverFactory(const char* pchVersion, int* pnError) {
    static CServerDriver_Halden s_driver;
    vr::IServerTrackedDeviceProvider* const pProvider = &s_driver;
    return vr::FindOfferedInterface(
        pchVersion, {{vr::IServerTrackedDeviceProvider_Version, pProvider}}, pnError);
}
