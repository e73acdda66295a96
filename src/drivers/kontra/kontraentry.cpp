// The driver's entry point.

#include "drivers/kontra/serverdriverkontra.h"

TANDRIL_DRIVER_EXPORT void* HmdDriverFactory(const char* pchVersion, int* pnError) {
    static CServerDriver_Kontra s_driver;
    vr::IServerTrackedDeviceProvider* const pProvider = &s_driver;
    return vr::FindOfferedInterface(
        pchVersion, {{vr::IServerTrackedDeviceProvider_Version, pProvider}}, pnError);
}
